# Sourced by the benches' scripts: numbers with a decimal point whatever the caller's locale,
# the median, and the check for the programs a bench needs.

awk() { LC_ALL=C command awk "$@"; }
sort() { LC_ALL=C command sort "$@"; }

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Ends the bench unless every program named is built, and Xvfb is installed.
need_built() {
    local tool
    for tool in "$@"; do
        [[ -x $tool ]] || { echo "build the ${tool##*/} target first ($tool)" >&2; exit 2; }
    done
    command -v Xvfb >/dev/null || { echo "Xvfb is needed (scripts/deps.sh test)" >&2; exit 2; }
}
