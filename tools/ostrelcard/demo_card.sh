#!/usr/bin/env bash
# Makes the demo card on first use: a virtual card in the reader library's first virtual reader,
# personalised with freshly drawn PINs (shown here once; the card keeps only their digests) and
# enrolled with a demo licence from the local demo authority.
# Usage: demo_card.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: demo_card.sh BUILD_DIR}

[ "${QXCOMMAND_BACKEND:-virtual}" = virtual ] || exit 0
readers=${QXCOMMAND_VIRTUAL_READERS-Quillgate Virtual Reader 0;Quillgate Virtual Reader 1}
reader=${readers%%;*}
[ -n "$reader" ] || exit 0
data=${XDG_DATA_HOME:-$HOME/.local/share}
[[ "$data" == /* ]] || data=$HOME/.local/share
cards=${QXCOMMAND_VIRTUAL_DIR:-$data/quillgate/cards}
image="$cards/$reader.card"
[ -e "$image" ] && exit 0

umask 077
mkdir -p "$cards"
# Built under a reader name of its own and moved into place when complete, so a failed run
# leaves no half-made card behind.
setup_reader="Quillgate demo card in the making $$"
setup_image="$cards/$setup_reader.card"
trap 'rm -f "$setup_image" "$setup_image.lock"' EXIT
export QXCOMMAND_BACKEND=virtual QXCOMMAND_VIRTUAL_DIR="$cards" QXCOMMAND_VIRTUAL_READERS="$setup_reader"

"$build/bin/qg-new-card" "$setup_image" >/dev/null
pins=$("$build/bin/ostrelcard" personalise --reader "$setup_reader" --draw-pins)
# Taken apart in the shell itself: the PINs go to no other program's command line or file.
[[ $pins =~ user\ PIN:\ +([0-9]+) ]] && user_pin=${BASH_REMATCH[1]}
[[ $pins =~ unblock\ PIN:\ +([0-9]+) ]] && unblock_pin=${BASH_REMATCH[1]}
[ -n "${user_pin:-}" ] && [ -n "${unblock_pin:-}" ] || { echo "demo card: no PINs drawn" >&2; exit 1; }
printf '%s\n' "$user_pin" | "$build/bin/ostrelcard" enrol --reader "$setup_reader" --pin-file - \
  --company "示例科技有限公司" --registration "91110000MA01ABCD2X" --legal-rep "张三" \
  --address "北京市海淀区示例路1号" >/dev/null
mv "$setup_image" "$image"
rm -f "$setup_image.lock"

cat <<TEXT
Made a demo card in the virtual reader "$reader" ($image).
  user PIN:    $user_pin
  unblock PIN: $unblock_pin
These PINs are shown only now; the card keeps only their digests. The certificate comes from
the demo authority in $data/quillgate/demo-authority ("ostrelcard authority" names its file).
TEXT
