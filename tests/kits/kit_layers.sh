#!/usr/bin/env bash
# The kits' include rule, as the build applies it: every source of a kit is
# compiled seeing only the public headers of its own kit and the kits below
# it (support < storage < app < interface < be_apps; mail on app, beside
# interface), its own private/ and the shared/ interfaces of kits below it,
# never another kit's private/. Read from the compile commands the build itself runs, so a
# CMake change that lets an include run up fails here as well as nowhere
# else.
set -euo pipefail
commands=$VRN_BUILD_DIR/compile_commands.json
[ -f "$commands" ] || { echo "no $commands" >&2; exit 1; }
python3 - "$commands" "$VRN_SOURCE_DIR" <<'PY'
import json, os, shlex, sys
commands, top = sys.argv[1], os.path.realpath(sys.argv[2])
kits = os.path.join(top, "kits")
order = ["support", "storage", "app", "interface", "be_apps"]
rank = {kit: i for i, kit in enumerate(order)}
# The mail kit stands on the app kit, beside the interface kit.
rank["mail"] = rank["interface"]
below = lambda other, kit: rank[other] < rank[kit] or other == kit
problems, checked = [], 0
for entry in json.load(open(commands)):
	source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
	parts = os.path.relpath(source, kits).split(os.sep)
	if parts[0] not in rank:
		continue
	kit = parts[0]
	checked += 1
	words = entry.get("arguments") or shlex.split(entry["command"])
	folders = [w[2:] for w in words if w.startswith("-I")]
	folders += [words[i + 1] for i, w in enumerate(words[:-1]) if w == "-I"]
	for folder in folders:
		where = os.path.relpath(os.path.realpath(folder), kits).split(os.sep)
		if where[0] == "..":
			continue
		if where[0] == "headers" and len(where) > 1:
			other, what = where[1], "public headers"
		elif len(where) > 1 and where[1] in ("private", "shared"):
			other, what = where[0], where[1] + "/"
		else:
			continue
		if other not in rank:
			continue
		if not below(other, kit) or (what == "private/" and other != kit):
			problems.append("%s (the %s kit) sees the %s kit's %s"
				% (os.path.relpath(source, top), kit, other, what))
for problem in sorted(set(problems)):
	print(problem)
if checked < 50:
	print("only %d kit sources among the compile commands" % checked)
	sys.exit(1)
print("%d sources of the kits checked" % checked)
sys.exit(1 if problems else 0)
PY
