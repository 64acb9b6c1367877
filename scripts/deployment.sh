# Sourced by the packaging scripts: a deployment's servers and tag from the environment
# (KORVANE_SERVER_URL_0..2, all three together, and KORVANE_DEPLOYMENT), checked with the build's
# own rules before anything is built. Sets `deployment` to the CMake settings that make a build
# for them (empty for the station simulator's build) and `simulator` to the settings that put a
# build directory back on the simulator's defaults.
deployment=()
simulator=(-UKORVANE_SERVER_URL_0 -UKORVANE_SERVER_URL_1 -UKORVANE_SERVER_URL_2 -UKORVANE_DEPLOYMENT)
_given=0
for _i in 0 1 2; do
  _var=KORVANE_SERVER_URL_$_i
  if [ -n "${!_var:-}" ]; then
    deployment+=("-D$_var=${!_var}")
    _given=$((_given + 1))
  fi
done
if [ "$_given" -ne 0 ] && [ "$_given" -ne 3 ]; then
  echo "deployment: set all three of KORVANE_SERVER_URL_0..2, or none (got $_given)" >&2
  exit 1
fi
if [ -n "${KORVANE_DEPLOYMENT:-}" ]; then
  if [ "$_given" -ne 3 ]; then
    echo "deployment: KORVANE_DEPLOYMENT names a deployment's servers: set KORVANE_SERVER_URL_0..2 too" >&2
    exit 1
  fi
  deployment+=("-DKORVANE_DEPLOYMENT=$KORVANE_DEPLOYMENT")
fi
if [ ${#deployment[@]} -gt 0 ]; then
  cmake "${deployment[@]}" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/Servers.cmake" || {
    echo "deployment: bad settings" >&2
    exit 1
  }
fi
unset _given _i _var
