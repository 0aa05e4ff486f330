# Sourced by the benches that run on a private X server:
#   start_private_xvfb FOLDER   starts Xvfb, sets XPID and DISPLAY_X (":N"); the caller's EXIT
#                               trap kills "$XPID". FOLDER takes the display number file.
start_private_xvfb() {
    # Xvfb writes its display number once it accepts connections.
    : >"$1/display"
    Xvfb -displayfd 1 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$1/display" 2>/dev/null &
    XPID=$!
    for ((t = 0; t < 100; t++)); do
        [[ $(wc -l <"$1/display") -ge 1 ]] && break
        sleep 0.1
    done
    DISPLAY_X=:$(head -n 1 "$1/display")
    [[ $DISPLAY_X != : ]] || { echo "Xvfb did not start" >&2; exit 1; }
}
