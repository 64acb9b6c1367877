# Sourced by the build scripts: compiled objects are cached between builds
# and between clones. ccache keeps them beside the Windows dependencies (KORVANE_CACHE,
# ~/.cache/korvane by default), keyed by content and by paths relative to the clone, so a fresh
# clone (as CI makes one for every run) compiles only what changed. Without ccache installed the
# build compiles everything as before (CMake's KORVANE_CCACHE finds it).
export CCACHE_DIR=${CCACHE_DIR:-${KORVANE_CACHE:-$HOME/.cache/korvane}/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# The clone's own path is left out of the key: every fresh clone of the same commit hits.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Linux, both sanitizer builds, the fuzzers and the Windows build together take about 3 GB.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
