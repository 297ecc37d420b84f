# The desktop's files of an installed tree: the launcher and the autostart
# template pass desktop-file-validate, the metainfo passes appstreamcli, the
# hicolor icons are the sizes they claim (made from Vrennel's own icons),
# and every command in bin/ has its manual page.
source "$(dirname "$0")/lib.sh"

install_tree "$WORK/prefix"
P=$WORK/prefix

note "desktop entries"
for entry in "$P/share/applications/vrennel.desktop" \
		"$P/share/vrennel/vrennel-autostart.desktop"; do
	[ -f "$entry" ] || fail "$entry is missing"
	desktop-file-validate "$entry" >"$WORK/validate.out" 2>&1 \
		|| fail "desktop-file-validate $entry: $(cat "$WORK/validate.out")"
	[ -s "$WORK/validate.out" ] && fail "desktop-file-validate $entry warns: $(cat "$WORK/validate.out")"
done
grep -qx 'Icon=vrennel' "$P/share/applications/vrennel.desktop" || fail "the launcher names another icon"

note "AppStream metainfo"
metainfo=$P/share/metainfo/com.sorvanti.Vrennel.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$WORK/appstream.out" 2>&1 \
	|| fail "appstreamcli validate: $(cat "$WORK/appstream.out")"

note "icons"
for size in 16 22 24 32 48 64 128 256; do
	icon=$P/share/icons/hicolor/${size}x${size}/apps/vrennel.png
	[ -f "$icon" ] || fail "no ${size}x${size} icon"
	# The PNG header: width and height, big-endian, at bytes 16 and 20.
	dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
	expect_eq "size of the ${size} icon" "${size}x${size}" "$dims"
done
svg=$P/share/icons/hicolor/scalable/apps/vrennel.svg
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$svg" \
	|| fail "the scalable icon is not well-formed XML"
# The large icon's seal is red (204, 0, 0): the picture is Vrennel's own.
grep -q 'fill="#cc0000"' "$svg" || fail "the scalable icon lacks the icon's red seal"
python3 - "$P/share/icons/hicolor/32x32/apps/vrennel.png" <<'PY' || fail "the 32x32 icon is not Vrennel's large icon"
import sys, zlib, struct
data = open(sys.argv[1], "rb").read()
chunks, at = [], 8
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    chunks.append((kind, data[at + 8:at + 8 + n])); at += 12 + n
raw = zlib.decompress(b"".join(c for k, c in chunks if k == b"IDAT"))
width, stride = 32, 32 * 4
rows, prev = [], bytearray(stride)
for y in range(32):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b, c = prev[i], prev[i - 4] if i >= 4 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
# The seal's top-left red pixel is at column 14 of row 19; the corner
# (0, 0) is transparent.
px = lambda x, y: tuple(rows[y][x * 4:x * 4 + 4])
assert px(0, 0)[3] == 0, px(0, 0)
assert px(14, 19) == (204, 0, 0, 255), px(14, 19)
PY

note "manual pages"
for command in "$P"/bin/*; do
	name=$(basename "$command")
	page=$P/share/man/man1/$name.1.gz
	[ -f "$page" ] || fail "no manual page for $name"
	zcat "$page" | grep -q "^\.TH" || fail "$page is not a manual page"
	MANWIDTH=80 man -l "$page" >"$WORK/man.out" 2>"$WORK/man.err" \
		|| fail "man -l $page: $(cat "$WORK/man.err")"
	[ -s "$WORK/man.err" ] && fail "man -l $page warns: $(cat "$WORK/man.err")"
done
echo PASS
