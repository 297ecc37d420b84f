# checks.sh: the checks shell tests share: fail, note, expect_eq and
# wait_until (every wait has a deadline and fails the test when it passes;
# every failure names what was expected and what was found).

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

note() {
	echo "--- $*"
}

# wait_until SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds;
# fails the test after SECONDS.
wait_until() {
	local seconds=$1 what=$2; shift 2
	local deadline=$((SECONDS + seconds))
	until "$@" >/dev/null 2>&1; do
		if [ $SECONDS -ge $deadline ]; then
			fail "waited ${seconds}s for: $what"
		fi
		sleep 0.1
	done
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
	if [ "$2" != "$3" ]; then
		fail "$1: expected [$2], got [$3]"
	fi
}

# bus_name_owned NAME / bus_name_free NAME: whether a connection on the
# session bus owns the name.
bus_name_owned() {
	dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
		org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}
bus_name_free() {
	! bus_name_owned "$1"
}
