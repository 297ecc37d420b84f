# A property file that is a symbolic link into a folder of the user's own,
# with the real Deskbar: a write replaces the link's target beside it and
# leaves the link; a link to nothing or to a folder is refused, and the
# replicant's line about it reaches the session log through the Deskbar's
# standard error, marked as such.
source "$(dirname "$0")/lib.sh"

OWN=$VRN_TEST_ROOT/own-settings
TARGET=$OWN/vrennel-property
mkdir -p "$OWN"

start_session
vrennel "$WORK/out" "$WORK/err" --every=300
expect_eq "first launch: status" 0 "$VRN_STATUS"
wait_until 20 "check_interval 300" property_is check_interval 300

link_is_kept() {
	[ -L "$PROPERTY" ] || fail "$1: the link was replaced by $(stat -c %F "$PROPERTY")"
	expect_eq "$1: the link's target" "$TARGET" "$(readlink "$PROPERTY")"
}

note "a link to a file in the user's own folder"
mv "$PROPERTY" "$TARGET"
ln -s "$TARGET" "$PROPERTY"
vrennel "$WORK/out" "$WORK/err" --every=600
expect_eq "linked: status" 0 "$VRN_STATUS"
wait_until 20 "check_interval 600 through the link" property_is check_interval 600
link_is_kept "linked"
expect_eq "linked: the target's mode" 600 "$(stat -c %a "$TARGET")"
expect_eq "linked: the user's folder" "vrennel-property" "$(ls -A "$OWN")"
expect_eq "linked: the property folder" "property" "$(ls -A "$(dirname "$PROPERTY")")"

# refused_case LABEL TEXT: the next write is refused with TEXT in the
# session log, on a line of the Deskbar's standard error; the link stays.
refused_case() {
	local label=$1 text=$2 before
	before=$(count_log "Deskbar/stderr[")
	vrennel "$WORK/out" "$WORK/err" --every=1200
	expect_eq "$label: status" 0 "$VRN_STATUS"
	wait_until 20 "$label: the refusal in the session log" \
		log_above "Deskbar/stderr[" "$before"
	session_log | grep -F "Deskbar/stderr[" | tail -n 1 >"$WORK/line"
	grep -qF "Vrennel: cannot write the property file" "$WORK/line" \
		|| fail "$label: not the refusal: $(cat "$WORK/line")"
	grep -qF "$text; it stays as it was." "$WORK/line" \
		|| fail "$label: the line does not say why: $(cat "$WORK/line")"
	link_is_kept "$label"
	expect_eq "$label: the property folder" "property" "$(ls -A "$(dirname "$PROPERTY")")"
}

note "a link to nothing"
rm "$TARGET"
refused_case "dangling" "it is a symbolic link to nothing"
[ ! -e "$TARGET" ] || fail "dangling: a file appeared where the link points"

note "a link to a folder"
mkdir "$TARGET"
touch "$TARGET/notes"
refused_case "to a folder" "it is a symbolic link to a folder"
expect_eq "to a folder: the folder's content" "notes" "$(ls -A "$TARGET")"

note "the target is back: the next write goes through the link again"
rm -r "$TARGET"
printf 'not yet\n' >"$TARGET"
vrennel "$WORK/out" "$WORK/err" --every=900
wait_until 20 "check_interval 900 through the link" property_is check_interval 900
link_is_kept "restored"
echo PASS
