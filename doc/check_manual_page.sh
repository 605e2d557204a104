#!/usr/bin/env bash
# Checks the manual page: groff and man format it without one warning, and
# the page names the version, every mode, rule key, file and variable.
# Usage: check_manual_page.sh PAGE VERSION
set -euo pipefail
page=$1 version=$2
failed=0

warnings=$(groff -ww -z -man -t "$page" 2>&1 >/dev/null)
if [[ -n "$warnings" ]]; then echo "groff -ww: $warnings"; failed=1; fi

text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$page.warnings" | col -b)
if [[ -s "$page.warnings" ]]; then echo "man --warnings:"; cat "$page.warnings"; failed=1; fi
rm -f "$page.warnings"

for expected in "quelvane $version" /LIST /WATCH /RELOAD /STOP /RESTORE /CHECK /PICK /RENAME /ACTIVE /WINDOW /JSON /VERSION --version "/?" --help \
    exe= title= class= cmdline= match=wildcard match=exact match=regex %cmdline% windows=first windows=all settitle= _default %title% %exe% %class% %n% %pid% \
    XDG_CONFIG_HOME HOME DISPLAY '~/.config/quelvane/quelvane.ini' /usr/share/doc/quelvane/examples/quelvane.ini \
    '-- Success' '** Could not find window for this section' 'EXIT STATUS' autostart; do
  if ! grep -qF -- "$expected" <<<"$text"; then echo "the page does not say: $expected"; failed=1; fi
done
exit $failed
