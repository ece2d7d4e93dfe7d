#!/usr/bin/env bash
# Regenerates the whole asset pack under assets/ (and the desktop icons), byte
# for byte the same for the same tool versions. Needs Debian's python3-pil,
# python3-numpy, python3-fontforge, espeak-ng, sox, lame and vorbis-tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
"$py" "$here/make_pictures.py"
"$py" "$here/make_font.py"
"$py" "$here/make_sounds.py"
"$py" "$here/make_music.py"
"$py" "$here/make_icon.py"
