# Shared by the run, test and bench scripts.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${BREVORA_JOBS:-$(nproc)}"
# JUCE builds its helper program (juceaide) inside each configure with a
# plain `cmake --build`; this lets that build use every core too.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

# ccache keys on paths relative to the checkout, so a fresh clone elsewhere
# reuses what an earlier build compiled.
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

# configure <build dir> [cmake options...]
configure() {
    local dir="$1"
    shift
    mkdir -p "$dir"
    local juce_opt=()
    if [ -n "${BREVORA_JUCE_DIR:-}" ]; then juce_opt=(-DBREVORA_JUCE_DIR="$BREVORA_JUCE_DIR"); fi
    cmake -S "$repo_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${juce_opt[@]}" "$@" >"$dir/configure.log" 2>&1 || {
        cat "$dir/configure.log" >&2
        return 1
    }
}

# build <build dir> <target...>
build() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "$jobs" --target "$@"
}

# stage <name>: starts a named stage of a script; each stage's line ends with
# how long the previous one took, so a run shows where its time goes.
stage_started=""
stage_name=""
stage() {
    local now
    now="$(date +%s)"
    if [ -n "$stage_started" ]; then echo "   ($stage_name took $((now - stage_started)) s)"; fi
    stage_started="$now"
    stage_name="$1"
    [ -z "$1" ] || echo "== $1"
}
