# The watcher that ends a test's Dovecot when the test's folder goes must
# end that Dovecot only: once the server's master has ended, its process id
# is given out again (within seconds on a busy machine), and a signal sent by
# the id alone kills whatever process holds it then, some other test's
# freshly started Deskbar, say, without a trace. Here the master ends while
# the watcher is held, a process of someone else takes its id, the folder
# goes, and that process must live on.
set -uo pipefail
S=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR is not set}
B=${VRN_BUILD_DIR:?VRN_BUILD_DIR is not set}
source "$S/tests/support/checks.sh"
POP3=$S/tests/support/pop3/pop3-server
SPAWN=$B/tests/spawn-at-pid

if [ "$(id -u)" != 0 ]; then
	echo "SKIP: giving a process a chosen id needs root (clone3 set_tid)"
	exit 0
fi

DIR=$VRN_TEST_ROOT/pop3
WATCHER=
OTHER=
cleanup() {
	local status=$?
	[ -n "$WATCHER" ] && kill -CONT "$WATCHER" 2>/dev/null
	[ -n "$OTHER" ] && kill "$OTHER" 2>/dev/null
	[ -d "$DIR" ] && "$POP3" stop "$DIR" >/dev/null 2>&1
	exit $status
}
trap cleanup EXIT

out=$("$POP3" start "$DIR" --users "u1:pw1" 2>&1) || fail "pop3-server start: $out"
base=$DIR/run
[ -L "$DIR/world" ] && base=$(readlink "$DIR/world")/run
MASTER=$(cat "$base/master.pid") || fail "no master.pid in $base"
WATCHER=$(pgrep -f "pop3-server-watcher $DIR " | head -n 1)
[ -n "$WATCHER" ] || fail "no watcher runs for $DIR"
kill -STOP "$WATCHER" || fail "the watcher $WATCHER cannot be held"

# The master and its children end behind the watcher's back; the master,
# a daemon, is reaped by init.
# shellcheck disable=SC2046
kill -9 "$MASTER" $(ps -o pid= --ppid "$MASTER") 2>/dev/null
wait_until 60 "Dovecot's master $MASTER reaped" test ! -e "/proc/$MASTER"

# Someone else's process takes the id.
"$SPAWN" "$MASTER" sleep 300 &
wait_until 10 "a process of someone else with id $MASTER" \
	bash -c "[ \"\$(cat /proc/$MASTER/comm 2>/dev/null)\" = sleep ]"
OTHER=$MASTER

# The test's folder goes; the watcher looks again.
rm -rf "$DIR"
kill -CONT "$WATCHER"
held=$WATCHER
WATCHER=
wait_until 20 "the watcher $held to end" test ! -e "/proc/$held"
[ "$(cat "/proc/$OTHER/comm" 2>/dev/null)" = sleep ] \
	|| fail "the watcher killed process $OTHER, which was not its server's"
echo PASS
