#!/usr/bin/env bash
# Throughput of get and put of one large file, dorvan beside curl, against the
# same pyftpdlib server on 127.0.0.1. Usage: bench/transfer_bench.sh [size in MiB, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
dorvan=$PWD/build-release/dorvan

source scripts/local-ftp-server.sh
start_local_ftp_server dorvan-bench bench bench
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/local/big.bin"
url="ftp://bench:bench@127.0.0.1:$port"

seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1; awk "BEGIN{print $(date +%s.%N) - $start}"; }
dorvan_cmd() {
    XDG_DATA_HOME="$work/data" "$dorvan" >/dev/null <<CMDS
set --host 127.0.0.1 --port $port --username bench --password bench --local $work/local/ --keepalive 0
$1
quit
CMDS
}

put_dorvan=$(seconds dorvan_cmd "put --src big.bin --dst dorvan.bin")
put_curl=$(seconds curl -s -T "$work/local/big.bin" "$url/curl.bin")
cmp -s "$work/local/big.bin" "$work/server/dorvan.bin" || { echo "put: content differs"; exit 1; }
get_dorvan=$(seconds dorvan_cmd "get --src dorvan.bin --dst got.bin")
get_curl=$(seconds curl -s -o "$work/local/curl-got.bin" "$url/curl.bin")
cmp -s "$work/local/big.bin" "$work/local/got.bin" || { echo "get: content differs"; exit 1; }

rate() { awk "BEGIN{printf \"%.1f\", $size_mib / $1}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
printf '%-5s %12s %12s %8s\n' op "dorvan MiB/s" "curl MiB/s" ratio
printf '%-5s %12s %12s %8s\n' put "$(rate "$put_dorvan")" "$(rate "$put_curl")" "$(ratio "$put_curl" "$put_dorvan")"
printf '%-5s %12s %12s %8s\n' get "$(rate "$get_dorvan")" "$(rate "$get_curl")" "$(ratio "$get_curl" "$get_dorvan")"
