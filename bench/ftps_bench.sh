#!/usr/bin/env bash
# Throughput of get and put of one large file over explicit FTPS, dorvan beside
# curl, against the same vsftpd on 127.0.0.1 (tests/support/vsftpd_server.sh,
# TLS required on control and data connections; needs root).
# Usage: bench/ftps_bench.sh [size in MiB, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DDORVAN_TESTS=OFF >/dev/null
dorvan=$PWD/build-release/dorvan

work=$(mktemp -d /tmp/dorvan-ftps-bench-XXXXXX)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/local" "$work/data"
mkfifo "$work/hold"
exec 3<>"$work/hold"
tests/support/vsftpd_server.sh "$work/server" < "$work/hold" > "$work/server.out" 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 200); do grep -q '^USER ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/server.out")
read -r _ user password < <(grep '^USER ' "$work/server.out")
[ -n "$port" ] || { echo "vsftpd did not start:"; cat "$work/server.err"; exit 1; }
cafile=$work/server/cert.pem
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/local/big.bin"
url="ftp://$user:$password@127.0.0.1:$port"

seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1; awk "BEGIN{print $(date +%s.%N) - $start}"; }
dorvan_cmd() {
    XDG_DATA_HOME="$work/data" "$dorvan" >/dev/null <<CMDS
set --host 127.0.0.1 --port $port --username $user --password $password --local $work/local/ --keepalive 0 --tls explicit --cafile $cafile
$1
quit
CMDS
}
curl_cmd() { curl -s --ssl-reqd --cacert "$cafile" "$@"; }

put_dorvan=$(seconds dorvan_cmd "put --src big.bin --dst dorvan.bin")
put_curl=$(seconds curl_cmd -T "$work/local/big.bin" "$url/curl.bin")
cmp -s "$work/local/big.bin" "$work/server/root/dorvan.bin" || { echo "put: content differs"; exit 1; }
cmp -s "$work/local/big.bin" "$work/server/root/curl.bin" || { echo "curl put: content differs"; exit 1; }
get_dorvan=$(seconds dorvan_cmd "get --src dorvan.bin --dst got.bin")
get_curl=$(seconds curl_cmd -o "$work/local/curl-got.bin" "$url/curl.bin")
cmp -s "$work/local/big.bin" "$work/local/got.bin" || { echo "get: content differs"; exit 1; }

rate() { awk "BEGIN{printf \"%.1f\", $size_mib / $1}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
printf '%-5s %12s %12s %8s\n' op "dorvan MiB/s" "curl MiB/s" ratio
printf '%-5s %12s %12s %8s\n' put "$(rate "$put_dorvan")" "$(rate "$put_curl")" "$(ratio "$put_curl" "$put_dorvan")"
printf '%-5s %12s %12s %8s\n' get "$(rate "$get_dorvan")" "$(rate "$get_curl")" "$(ratio "$get_curl" "$get_dorvan")"
