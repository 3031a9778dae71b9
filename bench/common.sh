# Sourced by every benchmark: a vsftpd of its own on 127.0.0.1, serving a
# folder on tmpfs to a system user with a password (PAM with pam_unix), ended
# by its PID when the sourcing script exits. Needs root.
#
#   start_bench_server [--tls | --veth]
#
# sets `work` (a fresh folder on tmpfs: served/ is the server's root, local/
# and data/ are for the clients), `host`, `port`, `user`, `password`, `url`
# (ftp://user:password@host:port) and, with --tls (TLS demanded on the
# control and data connections), `cafile` (the server's certificate).
# With --veth the server runs in a network namespace of its own and the
# clients in another, joined by a veth pair with private addresses that exist
# only inside the two namespaces (10.213.0.1 the server, 10.213.0.2 the
# client); `in_client` (ip netns exec ...) goes before every client command
# line. The script creates the namespaces and removes them when it exits.
# bench_chown PATH... gives files made by the script to the login user.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bench_user=dorvan-bench
bench_password=Bench-loopback-3
bench_server_pid=
bench_netns=()
in_client=()
in_server=()

stop_bench_server() {
    if [ -n "$bench_server_pid" ]; then
        kill "$bench_server_pid" 2>/dev/null || true
        wait "$bench_server_pid" 2>/dev/null || true
        bench_server_pid=
    fi
    local ns
    for ns in "${bench_netns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done  # takes the veth pair along
    bench_netns=()
    [ -n "${work:-}" ] && rm -rf "$work"
}

# Two namespaces joined by a veth pair; sets in_server and in_client.
bench_make_veth() {
    command -v ip >/dev/null || { echo "ip (iproute2) is missing: run scripts/install-deps.sh" >&2; exit 1; }
    local server=dorvan-bench-srv-$$ client=dorvan-bench-cli-$$
    bench_netns=("$server" "$client")
    ip netns add "$server"
    ip netns add "$client"
    ip link add dbench-s$$ netns "$server" type veth peer name dbench-c$$ netns "$client"
    ip -n "$server" addr add 10.213.0.1/30 dev dbench-s$$
    ip -n "$client" addr add 10.213.0.2/30 dev dbench-c$$
    local ns
    for ns in "$server" "$client"; do
        ip -n "$ns" link set lo up
        ip -n "$ns" link set "$([ "$ns" = "$server" ] && echo dbench-s$$ || echo dbench-c$$)" up
    done
    in_server=(ip netns exec "$server")
    in_client=(ip netns exec "$client")
}

bench_chown() { chown -R "$bench_user" "$@"; }

start_bench_server() {
    local tls=NO
    host=127.0.0.1
    [ "${1:-}" = --tls ] && tls=YES
    [ "$(id -u)" -eq 0 ] || { echo "the benchmarks need root (vsftpd and its login user)" >&2; exit 1; }
    [ -x /usr/sbin/vsftpd ] || { echo "vsftpd is missing: run scripts/install-deps.sh" >&2; exit 1; }

    if ! id "$bench_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir / --shell /usr/sbin/nologin "$bench_user"
    fi
    # SHA-512 crypt: the default yescrypt costs about 0.2 s per login on a busy
    # machine, a server-side constant that would blur short runs.
    echo "$bench_user:$bench_password" | chpasswd -c SHA512
    printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n' \
        > "/etc/pam.d/$bench_user"

    work=$(mktemp -d /dev/shm/dorvan-bench-XXXXXX)
    trap stop_bench_server EXIT
    if [ "${1:-}" = --veth ]; then
        bench_make_veth
        host=10.213.0.1
    fi
    mkdir -p "$work/served" "$work/local" "$work/data" "$work/empty"
    chmod 755 "$work" "$work/empty"
    bench_chown "$work/served"
    user=$bench_user
    password=$bench_password

    port=$("${in_server[@]}" /usr/bin/python3 -c "import socket; s = socket.socket(); s.bind(('$host', 0)); print(s.getsockname()[1])")
    cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=$host
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$work/served
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name=$bench_user
userlist_enable=NO
seccomp_sandbox=NO
secure_chroot_dir=$work/empty
pasv_enable=YES
pasv_address=$host
port_enable=NO
use_sendfile=YES
xferlog_enable=NO
max_clients=0
max_per_ip=0
CONF
    if [ "$tls" = YES ]; then
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
            -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
        cafile=$work/cert.pem
        cat >> "$work/vsftpd.conf" <<CONF
ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
CONF
    fi

    bench_launch_server
    url="ftp://$user:$password@$host:$port"
}

# Starts vsftpd (in_server before it) and waits until it listens.
bench_launch_server() {
    "${in_server[@]}" /usr/sbin/vsftpd "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
    bench_server_pid=$!
    local hex
    hex=$(printf %04X "$port")
    for _ in $(seq 100); do
        "${in_server[@]}" grep -q "^ *[0-9]*: [0-9A-F]*:$hex [0-9A-F:]* 0A " /proc/net/tcp && break
        kill -0 "$bench_server_pid" 2>/dev/null || { echo "vsftpd ended: $(cat "$work/vsftpd.out")" >&2; exit 1; }
        sleep 0.05
    done
}

# bench_fresh_loopback: the server again, on 127.0.0.1 of a new network
# namespace shared with the clients (in_client), the one before removed with
# all its sockets. A run of 100,000 connections leaves as many in TIME_WAIT
# for a minute, and they slow down every connect of the runs that follow.
bench_fresh_loopback() {
    kill "$bench_server_pid" 2>/dev/null || true
    wait "$bench_server_pid" 2>/dev/null || true
    local ns
    for ns in "${bench_netns[@]}"; do ip netns del "$ns"; done
    bench_fresh_runs=$((${bench_fresh_runs:-0} + 1))
    ns=dorvan-bench-run-$$-$bench_fresh_runs
    bench_netns=("$ns")
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    in_server=(ip netns exec "$ns")
    in_client=("${in_server[@]}")
    bench_launch_server
}

# Sets `dorvan`: $DORVAN when given, else the Release build (-O3) in build-release/.
bench_build() {
    if [ -n "${DORVAN:-}" ]; then
        dorvan=$DORVAN
        return
    fi
    (cd "$bench_dir/.." && scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DDORVAN_TESTS=OFF >/dev/null)
    dorvan=$bench_dir/../build-release/dorvan
}

# The load of the machine, for the record beside every result.
bench_load() { uptime | sed 's/.*load average/load average/'; }

# bench_run ROUND GROUP CLIENT COMMAND...: runs COMMAND once (empty input,
# output kept in $work/stdout until the next run) and appends "ROUND GROUP CLIENT wall-seconds cpu-seconds
# peak-KiB server-cpu-seconds" to $work/times, the CPU seconds being the
# command's user + system time, the peak its largest resident set (of the
# process itself, or of the largest of its children waited for), the server's
# CPU seconds those vsftpd spent meanwhile.
bench_run() {
    local round=$1 group=$2 client=$3 start end u s peak served
    shift 3
    served=$(bench_server_cpu)
    start=$(date +%s.%N)
    if ! /usr/bin/time -f "%U %S %M" -o "$work/cpu" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"; then
        echo "$client ($group) failed: $(cat "$work/stderr" "$work/cpu")" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    read -r u s peak < "$work/cpu"
    served=$(awk "BEGIN{print $(bench_server_cpu) - $served}")
    echo "$round $group $client $(awk "BEGIN{print $end - $start, $u + $s}") $peak $served" >> "$work/times"
}

# CPU seconds vsftpd has spent so far, its ended sessions included (they are
# counted once reaped, so this waits up to 10 s for sessions still ending).
bench_server_cpu() {
    local ticks
    ticks=$(getconf CLK_TCK)
    for _ in $(seq 200); do
        pgrep -P "$bench_server_pid" >/dev/null || break
        sleep 0.05
    done
    awk -v ticks="$ticks" '{print ($14 + $15 + $16 + $17) / ticks}' "/proc/$bench_server_pid/stat"
}

# bench_summary [--mib N] [--files N]: one table per group from $work/times
# (see bench/summary.py); with BENCH_TIMES=FILE the single runs are kept there.
bench_summary() {
    [ -z "${BENCH_TIMES:-}" ] || cp "$work/times" "$BENCH_TIMES"
    /usr/bin/python3 "$bench_dir/summary.py" "$work/times" "$@"
}

# bench_make_tree FOLDER FILES: FILES files of 1 to 16 KiB (fixed seed) in
# FILES/100 folders below FOLDER.
bench_make_tree() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import os, random, sys
tree, files = sys.argv[1], int(sys.argv[2])
folders = (files + 99) // 100
random.seed(25)
pool = random.randbytes(16384 * 2)
for d in range(folders):
    os.makedirs(f"{tree}/d{d:04}")
for i in range(files):
    size = random.randint(1024, 16384)
    start = random.randrange(16384)
    with open(f"{tree}/d{i % folders:04}/f{i:06}.dat", "wb") as out:
        out.write(pool[start:start + size])
PY
}

# bench_serve_tree FILES: that tree in $work/local/tree and a copy served as
# tree/, owned by the login user.
bench_serve_tree() {
    bench_make_tree "$work/local/tree" "$1"
    cp -r "$work/local/tree" "$work/served/tree"
    bench_chown "$work/served"
}

# bench_dorvan_commands NAME LINES [SETTINGS]: writes $work/NAME.cmds, a
# command file that connects and logs in (SETTINGS, such as " --parallel 8",
# added to its set line), runs LINES and quits, and prints its path.
bench_dorvan_commands() {
    printf 'set --host %s --port %s --username %s --password %s --keepalive 0%s\n%s\nquit\n' \
        "$host" "$port" "$user" "$password" "${3:-}" "$2" > "$work/$1.cmds"
    echo "$work/$1.cmds"
}
