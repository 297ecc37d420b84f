# A launch without arguments installs exactly one icon and prints nothing;
# a second launch changes nothing; a launch with options while the icon is
# missing installs it first, then handles the options.
source "$(dirname "$0")/lib.sh"

start_session
expect_eq "items before" 0 "$("$PROBE" count)"

note "first launch"
vrennel "$WORK/out" "$WORK/err"
expect_eq "status of the first launch" 0 "$VRN_STATUS"
expect_eq "standard output" "" "$(cat "$WORK/out")"
expect_eq "standard error" "" "$(cat "$WORK/err")"
expect_eq "items after the first launch" 1 "$("$PROBE" count)"
"$PROBE" list | grep -q " application/x-vnd.Sorvanti-Vrennel " \
	|| fail "the item is not named by the signature: $("$PROBE" list)"
[ -f "$TRAY" ] || fail "the Deskbar did not store its tray"
cp "$TRAY" "$WORK/tray.before"

note "second launch"
vrennel "$WORK/out" "$WORK/err"
expect_eq "status of the second launch" 0 "$VRN_STATUS"
expect_eq "standard output" "" "$(cat "$WORK/out")"
expect_eq "items after the second launch" 1 "$("$PROBE" count)"
cmp -s "$TRAY" "$WORK/tray.before" || fail "the second launch changed the tray"

note "options never remove the icon"
vrennel "$WORK/out" "$WORK/err" --every=450 --bogus
expect_eq "status" 2 "$VRN_STATUS"
expect_eq "items after options" 1 "$("$PROBE" count)"

note "options while the icon is missing"
stop_session
rm -f "$TRAY" "$PROPERTY"
start_session
expect_eq "items in a fresh tray" 0 "$("$PROBE" count)"
vrennel "$WORK/out" "$WORK/err" --every=600 --begin=3600
expect_eq "status" 0 "$VRN_STATUS"
expect_eq "standard output" "" "$(cat "$WORK/out")"
expect_eq "items" 1 "$("$PROBE" count)"
# The looper exists only once the icon is installed, so these values prove
# the order: install, then the options.
wait_until 20 "check_interval 600 stored" property_is check_interval 600
expect_eq "check_begin_time" 3600 "$(property_int check_begin_time)"

note "a Deskbar that cannot build the icon"
# A per-user registry entry without an image hides the built one, so the
# Deskbar has nothing to load for the signature.
"$BIN/hey" application/x-vnd.Be-TSKB DBrm name:string=application/x-vnd.Sorvanti-Vrennel \
	--reply >/dev/null || fail "removing the icon"
"$PROBE" wait-count 0 || fail "the icon was not removed"
mkdir -p "$XDG_DATA_HOME/bekits/registry/apps"
printf 'signature=application/x-vnd.Sorvanti-Vrennel\nexecutable=%s\n' "$BIN/Vrennel" \
	>"$XDG_DATA_HOME/bekits/registry/apps/application+x-vnd.Sorvanti-Vrennel"
vrennel "$WORK/out" "$WORK/err" --every=1200
expect_eq "status" 1 "$VRN_STATUS"
expect_eq "standard output" "" "$(cat "$WORK/out")"
expect_eq "standard error" \
	"Vrennel: the tray icon was not installed: the Deskbar found no image registered for application/x-vnd.Sorvanti-Vrennel." \
	"$(cat "$WORK/err")"
expect_eq "items" 0 "$("$PROBE" count)"
echo PASS
