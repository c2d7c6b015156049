#!/bin/sh
# The game's browser command in the end-to-end test: appends the address the game opens
# (the last argument) to the file named first, where the test picks it up for its Chromium.
set -eu
printf '%s\n' "$2" >> "$1"
