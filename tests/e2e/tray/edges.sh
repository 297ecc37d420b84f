# The Deskbar's tray bridge against a stand-in watcher and panel (edges.py):
# the protocol's edges, a watcher that never answers, a watcher restarted,
# an item removed and the Deskbar quitting.
source "$VRN_SOURCE_DIR/tests/e2e/tray/tray-lib.sh"

WATCHER_PID=
start_watcher() {
	$PY "$S/tests/e2e/tray/standin-watcher.py" "$@" >"$WORK/watcher.out" 2>&1 &
	WATCHER_PID=$!
	wait_until 20 "the stand-in watcher" grep -q ready "$WORK/watcher.out"
}
stop_watcher() {
	kill "$WATCHER_PID" 2>/dev/null
	wait "$WATCHER_PID" 2>/dev/null
	WATCHER_PID=
}
count_items() { watcher_items | grep -c StatusNotifierItem-; }

note "a watcher that never answers leaves the Deskbar responsive"
start_watcher --mute
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
for i in 1 2 3 4 5; do
	"$PROBE" count >/dev/null || fail "the Deskbar did not answer while the watcher hangs"
	sleep 0.5
done
wait_until 20 "the registration given up" log_above "did not take tray item" 0
stop_watcher

note "a watcher that starts later gets the item"
start_watcher
wait_until 20 "the item registered with the new watcher" watcher_lists_item
expect_eq "items" 1 "$(count_items)"

note "the protocol's edges"
$PY "$S/tests/e2e/tray/edges.py" || fail "edges.py"

note "a watcher restarted gets the item again"
stop_watcher
start_watcher
wait_until 20 "the item registered again" watcher_lists_item

note "a removed item leaves at once; the Deskbar quitting takes all"
"$BIN/hey" application/x-vnd.Be-TSKB DBrm \
	name:string=application/x-vnd.Sorvanti-Vrennel --reply >"$WORK/rm.out" 2>&1 \
	|| fail "remove item: $(cat "$WORK/rm.out")"
wait_until 5 "the removed item off the watcher" watcher_lists_nothing
vrennel "$WORK/out" "$WORK/err"
wait_until 20 "the item back" watcher_lists_item
stop_session
wait_until 5 "every item off the watcher" watcher_lists_nothing
echo PASS
