#!/usr/bin/env bash
# A private CUPS scheduler for the printer tests: its own folder, a local socket, no network.
# Usage: scripts/cups_test_server.sh start DIR [QUEUE...]   (prints the socket path)
#        scripts/cups_test_server.sh stop DIR
# The scheduler stops by itself after TALLOWICK_CUPS_LIFETIME seconds (default 300), so a test
# that dies never leaves it behind for long. Exit status 3: cupsd or the PDF driver is missing.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [QUEUE...]" >&2; exit 2; }
shift 2

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    # The recorded process is the watchdog; the scheduler is its child.
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "unknown command: $cmd" >&2; exit 2; }

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -x "$cupsd" ] && [ -x "$lpadmin" ] && [ -f "$ppd" ] || { echo "cupsd, lpadmin or the CUPS-PDF driver is missing" >&2; exit 3; }
[ $# -gt 0 ] || set -- TallowickPDF

mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log}
chmod 0755 "$dir" "$dir"/etc "$dir"/etc/ppd
sock="$dir/cups.sock"
cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
DataDir /usr/share/cups
ServerBin /usr/lib/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
Sandboxing Relaxed
CONF
cat >"$dir/etc/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
chmod 0644 "$dir/etc/cups-files.conf" "$dir/etc/cupsd.conf"

timeout -s TERM "${TALLOWICK_CUPS_LIFETIME:-300}" "$cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
  </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid"
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || { echo "cupsd did not start; see $dir/log" >&2; stop; exit 1; }

for q in "$@"; do
  timeout 20 "$lpadmin" -h "$sock" -p "$q" -E -v cups-pdf:/ -P "$ppd" >/dev/null 2>&1 \
    || { echo "lpadmin could not add $q; see $dir/log" >&2; stop; exit 1; }
done
timeout 20 "$lpadmin" -h "$sock" -d "$1" >/dev/null 2>&1 || true
echo "$sock"
