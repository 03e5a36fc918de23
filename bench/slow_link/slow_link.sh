#!/usr/bin/env bash
# Lookups over a slow link: two network namespaces joined by link_emulator.c (one direction
# rate-limited, both delayed), an nginx stand-in for the site that compresses as it does (gzip,
# and brotli with Debian's module, level 6), and per page the bytes on the wire and the time of
# velqor-cli, curl and `curl --compressed`. Then one loopback lookup of the largest page, velqor-cli
# against `curl -s -o /dev/null`. Needs root; removes what it creates. Not part of the tests.
#
#   sudo bench/slow_link/slow_link.sh VELQOR_CLI [OTHER_VELQOR_CLI] [RATES_KBIT... | loopback]
#
# VELQOR_CLI is a release build (no test seam): it finds the stand-in through the namespace's own
# /etc/hosts and trusts it through the namespace's own copy of the system roots, to which the
# script adds a throw-away authority. A second binary (for example the previous version) is
# measured beside the first. Pages come from ../shared/pages beside the checkout.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pages="$(cd "$here/../../.." && pwd)/shared/pages"
cli="$(realpath "${1:?velqor-cli release build}")"
shift
other=""
if [ $# -gt 0 ] && [ -x "$1" ]; then other="$(realpath "$1")"; shift; fi
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(1000 2000 10000)
delay_ms=50
[ -d "$pages" ] || { echo "no captured pages in $pages" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "needs nginx (scripts/install-deps.sh bench installs it)" >&2; exit 1; }

cns=vq-bench-cli sns=vq-bench-srv
work="$(mktemp -d)"
emulator_pid="" nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null || true
  ip netns del "$cns" 2>/dev/null || true
  ip netns del "$sns" 2>/dev/null || true
  rm -rf "/etc/netns/$cns" "/etc/netns/$sns" "$work"
}
trap cleanup EXIT

# The emulator, the authority and the stand-in's certificate.
cc -O2 -o "$work/link_emulator" "$here/link_emulator.c"
hosts="www.youtube.com youtube.com m.youtube.com"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velqor bench authority" \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=www.youtube.com" \
  -keyout "$work/site.key" -out "$work/site.csr" 2>/dev/null
printf 'subjectAltName=DNS:www.youtube.com,DNS:youtube.com,DNS:m.youtube.com\n' > "$work/ext"
openssl x509 -req -in "$work/site.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/ext" -out "$work/site.crt" 2>/dev/null

# Each namespace sees its own /etc/hosts and /etc/ssl (ip netns exec mounts /etc/netns/NAME/*):
# the system roots plus the bench authority, as a bundle and as a hashed folder.
for ns in "$cns" "$sns"; do
  mkdir -p "/etc/netns/$ns"
  cp -a /etc/ssl "/etc/netns/$ns/ssl"
  cp "$work/ca.crt" "/etc/netns/$ns/ssl/certs/velqor-bench-ca.pem"
  cat "$work/ca.crt" >> "/etc/netns/$ns/ssl/certs/ca-certificates.crt"
  openssl rehash "/etc/netns/$ns/ssl/certs" 2>/dev/null
done
printf '10.77.0.2 %s\n' "$hosts" > "/etc/netns/$cns/hosts"
printf '127.0.0.1 %s\n' "$hosts" > "/etc/netns/$sns/hosts"

ip netns add "$cns"
ip netns add "$sns"
ip -n "$sns" link set lo up
ip -n "$cns" link set lo up

mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so;
user root;
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  gzip on; gzip_comp_level 6; gzip_vary on;
  brotli on; brotli_comp_level 6;
  server {
    listen 10.77.0.2:443 ssl;
    listen 127.0.0.1:443 ssl;
    server_name $hosts;
    ssl_certificate $work/site.crt;
    ssl_certificate_key $work/site.key;
    root $pages;
    location ~ "^/@(?<page>[A-Za-z0-9-]+)\$" {
      default_type "text/html; charset=utf-8";
      try_files /\$page.html =404;
    }
  }
}
CONF

start_link() {  # rate in kbit/s
  rm -f "$work/ready"
  ip netns exec "$sns" true  # the namespaces exist before the emulator enters them
  "$work/link_emulator" "$cns" "$sns" "$1" "$delay_ms" "$work/ready" &
  emulator_pid=$!
  for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
  ip -n "$cns" addr add 10.77.0.1 peer 10.77.0.2 dev vqtun
  ip -n "$sns" addr add 10.77.0.2 peer 10.77.0.1 dev vqtun
  ip -n "$cns" link set vqtun up
  ip -n "$sns" link set vqtun up
}
stop_link() {
  kill "$emulator_pid"; wait "$emulator_pid" 2>/dev/null || true; emulator_pid=""
}

rx_bytes() { ip netns exec "$cns" cat /sys/class/net/vqtun/statistics/rx_bytes; }
now() { date +%s.%N; }

# One lookup through the link: prints "seconds bytes_received status".
measure() {
  local before start status=0
  before=$(rx_bytes); start=$(now)
  ip netns exec "$cns" "$@" >/dev/null 2>"$work/last.err" || status=$?
  echo "$(echo "$(now) - $start" | bc) $(( $(rx_bytes) - before )) $status"
}

loopback_only=0
if [ "${rates[0]}" = loopback ]; then loopback_only=1; rates=(10000); fi
# The stand-in needs an address to listen on: the first link comes up before it starts.
start_link "${rates[0]}"
ip netns exec "$sns" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 100); do ip netns exec "$cns" bash -c '</dev/tcp/10.77.0.2/443' 2>/dev/null && break; sleep 0.1; done

clients=("velqor-cli" "curl" "curl --compressed")
[ -n "$other" ] && clients=("velqor-cli" "other velqor-cli" "curl" "curl --compressed")
run_client() {  # client page
  local url="https://www.youtube.com/@$2"
  case "$1" in
    "velqor-cli") measure "$cli" "@$2" ;;
    "other velqor-cli") measure "$other" "@$2" ;;
    "curl") measure curl -s -o /dev/null --max-time 60 "$url" ;;
    "curl --compressed") measure curl -s -o /dev/null --max-time 60 --compressed "$url" ;;
  esac
}

first=1
[ $loopback_only = 1 ] && rates=()
for rate in "${rates[@]}"; do
  if [ $first = 0 ]; then stop_link; start_link "$rate"; fi
  first=0
  echo "== $((rate / 1000)) Mbit/s down, ${delay_ms} ms each way"
  printf '%-42s %-18s %9s %11s %s\n' page client seconds bytes exit
  declare -A sum_s=() sum_b=()
  for file in "$pages"/*.html; do
    page="$(basename "$file" .html)"
    for client in "${clients[@]}"; do
      read -r seconds bytes status < <(run_client "$client" "$page")
      printf '%-42s %-18s %9.2f %11d %s\n' "$page" "$client" "$seconds" "$bytes" "$status"
      sum_s[$client]=$(echo "${sum_s[$client]:-0} + $seconds" | bc)
      sum_b[$client]=$(( ${sum_b[$client]:-0} + bytes ))
    done
  done
  for client in "${clients[@]}"; do
    printf '%-42s %-18s %9.2f %11d\n' "all pages" "$client" "${sum_s[$client]}" "${sum_b[$client]}"
  done
  unset sum_s sum_b
done
stop_link

# Loopback: the stand-in and the clients in one namespace, the largest page, medians of 15 runs.
largest="$(basename "$(ls -S "$pages"/*.html | head -1)" .html)"
echo "== loopback, $largest, median of 15 runs"
lo_clients=("$cli @$largest" "curl -s -o /dev/null https://www.youtube.com/@$largest"
  "curl -s -o /dev/null --compressed https://www.youtube.com/@$largest")
[ -n "$other" ] && lo_clients+=("$other @$largest")
for command in "${lo_clients[@]}"; do
  # Timed inside the namespace, so that entering it is not counted.
  # shellcheck disable=SC2086
  median=$(ip netns exec "$sns" bash -c 'for _ in $(seq 15); do
      s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc
    done' _ $command | sort -n | sed -n 8p)
  printf '%-70s %8.3f s\n' "$command" "$median"
done
