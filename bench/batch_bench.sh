#!/usr/bin/env bash
# Batch transfers side by side with established command-line clients, on one
# loopback server: mget of a 2,000-file tree, mput of the same tree, and a
# recursive justprint scan of one 20,000-entry folder (with peak memory).
# The server is vsftpd when it can run (root), else the pyftpdlib test server.
# Usage: bench/batch_bench.sh [runs per measurement, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
# The project's default optimised build (-O2); GCC 12 at -O3 trips a false -Werror=restrict.
scripts/build.sh build >/dev/null
dorvan=$PWD/build/dorvan

work=$(mktemp -d /tmp/dorvan-batch-bench-XXXXXX)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

# vsftpd: anonymous users write inside /pub; the root of the chroot stays read-only.
if [ "$(id -u)" -eq 0 ] && command -v vsftpd >/dev/null && id ftp >/dev/null 2>&1; then
    server=vsftpd
    port=$(free_port)
    mkdir -p "$work/root/pub" /var/run/vsftpd/empty
    chown ftp:ftp "$work/root/pub"
    served=$work/root/pub
    cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
anon_root=$work/root
no_anon_password=YES
pasv_enable=YES
pasv_address=127.0.0.1
seccomp_sandbox=NO
xferlog_enable=NO
CONF
    vsftpd "$work/vsftpd.conf" >"$work/server.err" 2>&1 &
    server_pid=$!
    user=anonymous password=bench remote=/pub
    for _ in $(seq 50); do curl -s "ftp://$user:$password@127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
else
    server=pyftpdlib
    source scripts/local-ftp-server.sh
    trap 'cleanup; cleanup_local_ftp_server' EXIT
    start_local_ftp_server dorvan-batch-server bench bench
    served=$work/server
    user=bench password=bench remote=/
fi
url="ftp://$user:$password@127.0.0.1:$port${remote%/}"

# Datasets: 40 folders of 50 files of 2 KiB, and one folder of 20,000 empty files.
/usr/bin/python3 - "$work/tree" "$served/big" <<'PY'
import os, sys
tree, big = sys.argv[1], sys.argv[2]
for d in range(40):
    os.makedirs(f"{tree}/d{d:02}")
    for f in range(50):
        with open(f"{tree}/d{d:02}/f{f:02}.dat", "wb") as out:
            out.write(os.urandom(2048))
os.makedirs(big)
for i in range(20000):
    open(f"{big}/e{i:05}.txt", "wb").close()
PY
cp -r "$work/tree" "$served/tree"
[ "$server" = vsftpd ] && chown -R ftp:ftp "$served"

# Best of $runs wall-clock seconds; the command's peak memory (KiB) goes to $work/rss.
measure() {
    local best=
    for _ in $(seq "$runs"); do
        [ -n "${reset:-}" ] && eval "$reset"
        local start=$(date +%s.%N)
        /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 </dev/null
        local took=$(awk "BEGIN{print $(date +%s.%N) - $start}")
        if [ -z "$best" ] || awk "BEGIN{exit !($took < $best)}"; then best=$took; fi
    done
    echo "$best"
}
dorvan_run=(env "XDG_DATA_HOME=$work/data" "$dorvan")
commands() {
    printf 'set --host 127.0.0.1 --port %s --username %s --password %s --keepalive 0 --remote %s\n%s\nquit\n' \
        "$port" "$user" "$password" "$remote" "$1" > "$work/$2.cmds"
    echo "$work/$2.cmds"
}

mkdir -p "$work/down"
get_cmds=$(commands "set --local $work/down/ --recurse true
cwd --name tree
mget" mget)
put_cmds=$(commands "mkd --name up-dorvan
cwd --name up-dorvan
mput --local $work/tree/ --recurse true" mput)
scan_cmds=$(commands "cwd --name big
mget --local $work/down/ --recurse true --justprint true" scan)

reset="rm -rf $work/down/*"
t_mget=$(measure "${dorvan_run[@]}" "@$get_cmds")
check=$(find "$work/down" -type f | wc -l)
[ "$check" -eq 2000 ] || { echo "mget copied $check files"; exit 1; }
t_wget=$(measure wget -q -r -nH -P "$work/down" "$url/tree/")
t_lftp_get=$(measure lftp -e "mirror --parallel=1 ${remote%/}/tree $work/down/tree; quit" -u "$user,$password" -p "$port" 127.0.0.1)
t_ncftpget=$(measure ncftpget -R -u "$user" -p "$password" -P "$port" 127.0.0.1 "$work/down" "${remote%/}/tree")

reset="rm -rf $served/up-*"
[ "$server" = vsftpd ] && reset="$reset; mkdir -p $served/up-lftp $served/up-ncftp; chown ftp:ftp $served/up-*" \
    || reset="$reset; mkdir -p $served/up-lftp $served/up-ncftp"
t_mput=$(measure "${dorvan_run[@]}" "@$put_cmds")
check=$(find "$served/up-dorvan" -type f | wc -l)
[ "$check" -eq 2000 ] || { echo "mput sent $check files"; exit 1; }
t_lftp_put=$(measure lftp -e "mirror -R --parallel=1 $work/tree ${remote%/}/up-lftp; quit" -u "$user,$password" -p "$port" 127.0.0.1)
t_ncftpput=$(measure ncftpput -R -u "$user" -p "$password" -P "$port" 127.0.0.1 "${remote%/}/up-ncftp" "$work/tree")
unset reset

t_scan=$(measure "${dorvan_run[@]}" "@$scan_cmds")
rss_scan=$(cat "$work/rss")
found=$("${dorvan_run[@]}" "@$scan_cmds" | grep -c ' mget: found ' || true)
[ "$found" -eq 20000 ] || { echo "the scan found $found files"; exit 1; }
t_curl=$(measure curl -s "$url/big/")
rss_curl=$(cat "$work/rss")

per_second() { awk "BEGIN{printf \"%.0f\", $1 / $2}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
echo "server: $server; best of $runs runs; ratio = Dorvan's speed / the peer's"
printf '%-34s %9s %10s %8s\n' measurement seconds "files/s" ratio
row() { printf '%-34s %9.2f %10s %8s\n' "$1" "$2" "$(per_second "$3" "$2")" "$4"; }
row "mget -r, Dorvan" "$t_mget" 2000 ""
row "wget -r" "$t_wget" 2000 "$(ratio "$t_wget" "$t_mget")"
row "lftp mirror" "$t_lftp_get" 2000 "$(ratio "$t_lftp_get" "$t_mget")"
row "ncftpget -R" "$t_ncftpget" 2000 "$(ratio "$t_ncftpget" "$t_mget")"
row "mput -r, Dorvan" "$t_mput" 2000 ""
row "lftp mirror -R" "$t_lftp_put" 2000 "$(ratio "$t_lftp_put" "$t_mput")"
row "ncftpput -R" "$t_ncftpput" 2000 "$(ratio "$t_ncftpput" "$t_mput")"
row "justprint scan, Dorvan" "$t_scan" 20000 ""
row "curl listing" "$t_curl" 20000 "$(ratio "$t_curl" "$t_scan")"
echo "peak resident memory: Dorvan scan $((rss_scan / 1024)) MiB ($rss_scan KiB), curl $rss_curl KiB"
