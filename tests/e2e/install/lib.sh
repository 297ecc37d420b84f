# lib.sh: what the tests of the installed tree share. Sourced by each test,
# which runs inside tests/support/isolate, with the build in VRN_BUILD_DIR
# and the sources in VRN_SOURCE_DIR.
set -uo pipefail

B=${VRN_BUILD_DIR:?VRN_BUILD_DIR is not set}
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
WORK=$VRN_TEST_ROOT/work
mkdir -p "$WORK"

source "$S/tests/support/checks.sh"

# install_tree PREFIX: cmake --install of the build into PREFIX.
install_tree() {
	cmake --install "$B" --prefix "$1" >"$WORK/install.out" 2>&1 \
		|| fail "cmake --install: $(tail -n 20 "$WORK/install.out")"
}
