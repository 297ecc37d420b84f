# The icon in the Deskbar, driven on the display as a user would: a
# secondary press opens its menu, from which "New Account" opens the dialog
# that makes an account; a double click checks mail; a single click does
# nothing; a press held still opens the menu too.
source "$(dirname "$0")/lib.sh"

D() { "$BIN/display" --timeout 20 "$@"; }

# shown_windows: the shown windows, one title per line.
shown_windows() {
	D windows | awk '$3 == "shown" { $1 = $2 = $3 = $4 = $5 = $6 = $7 = $8 = ""; sub(/^ +/, ""); print }'
}
count_shown() { shown_windows | grep -c .; }
window_shown() { shown_windows | grep -qxF -- "$1"; }
shown_count_is() { [ "$(count_shown)" = "$1" ]; }

start_pop3 "alice:apw"
deliver alice 2
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
read -r X Y <<<"$("$PROBE" center application/x-vnd.Sorvanti-Vrennel)"
[ -n "${Y:-}" ] || fail "the icon has no place in the tray"
D settle || fail "the display did not settle"
window_shown Deskbar || fail "no tray window: $(D windows)"
base=$(count_shown)
D shot Deskbar "$WORK/tray.png" || fail "no picture of the tray"
[ -s "$WORK/tray.png" ] || fail "the tray's picture is empty"

note "a secondary press opens the menu"
D click "$X" "$Y" --button secondary || fail "secondary click"
wait_until 20 "the menu window" shown_count_is $((base + 1))
D screen "$WORK/menu.png" || fail "no picture of the screen"
[ -s "$WORK/menu.png" ] || fail "the screen's picture is empty"

note "New Account from the menu, a name, Enter"
# No account yet: "Check Now" is last, then "Mail Schedule", then
# "New Account".
D key End && D key Up && D key Up && D key Enter || fail "choosing in the menu"
wait_until 20 "the new-account dialog" window_shown "account dialog"
D type "Alice" || fail "typing the name"
D key Enter || fail "Enter in the dialog"
wait_until 20 "account Alice stored" has_account Alice
wait_until 20 "the dialog and the menu closed" shown_count_is "$base"
# The looper stores the new account, then switches to it: names it active
# with a loan, hands its settings to the mail service and removes the loan.
# The settings below would be undone if written before that is over.
wait_until 20 "account Alice active" switched_to Alice
set_mail_service alice apw

note "a double click checks"
before=$(logins alice)
# The second press is counted as the second click of a double click even
# when starting the tool took longer than the double-click time (as it can
# under a sanitizer).
D click "$X" "$Y" && D click "$X" "$Y" --clicks 2 || fail "double click"
wait_until 60 "a check after the double click" logins_above alice "$before"
expect_eq "windows after the double click" "$base" "$(count_shown)"

note "one click does nothing"
before=$(logins alice)
sleep 0.6	# past the double-click time, so this is a click of its own
D click "$X" "$Y" || fail "single click"
sleep 0.6	# past the press-and-hold time
expect_eq "windows after one click" "$base" "$(count_shown)"
settle_looper
expect_eq "logins after one click" "$before" "$(logins alice)"

note "a press held still opens the menu"
D press "$X" "$Y" || fail "press"
wait_until 20 "the menu after a held press" shown_count_is $((base + 1))
D release "$X" "$Y" || fail "release"
D key Escape || fail "Escape"
wait_until 20 "the menu closed" shown_count_is "$base"
echo PASS
