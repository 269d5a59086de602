#!/usr/bin/env bash
# Runs the layer check on a tiny tree: the tree as it should be passes, and each wrong
# include added to it fails the check, naming the file and line.
# Usage: check-layers-test.sh PATH_TO_CHECK_LAYERS
set -uo pipefail

check="$(realpath "${1:?usage: check-layers-test.sh scripts/check-layers}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

put() { # put <file> <include>... : a file whose lines are the given includes
  local file="$1" include; shift
  mkdir -p "$(dirname "$file")"
  : >"$file"
  for include in "$@"; do echo "#include $include" >>"$file"; done
}

good_tree() {
  rm -rf "$work/src"
  cd "$work" || exit 2
  put src/core/Text.h '<QString>'
  put src/models/Record.h '"core/Text.h"'
  put src/models/Record.cpp '"models/Record.h"' '"Record.inc"' '"moc_Record.cpp"'
  put src/models/Record.inc
  put src/platform/Store.h '"models/Record.h"'
  put src/services/Service.h '"platform/Store.h"' '"core/Text.h"'
  put src/platform/linux/Backend.h '"platform/Store.h"'
  put src/platform/linux/Backend.cpp '"platform/linux/Backend.h"' '<unistd.h>' '"X11/Xlib.h"'
  put src/AppModel.h '"services/Service.h"'
  put src/AppServices.cpp '"AppModel.h"' '"platform/linux/Backend.h"'
  put src/views/Row.h '"AppModel.h"' '"platform/Store.h"'
  put src/windows/Panel.cpp '"views/Row.h"' '"models/Record.h"'
  put src/main.cpp '"AppServices.h"' '"windows/Panel.h"'
}

failures=0
expect() { # expect <pass|fail> <what> [text the report must hold]
  local want="$1" what="$2" needle="${3:-}" output status
  output="$(bash "$check" "$work/src" 2>&1)"
  status=$?
  if [ "$want" = pass ] && [ "$status" -ne 0 ]; then
    echo "FAIL: $what: the check refused a sound tree:"; echo "$output"; failures=$((failures + 1))
  elif [ "$want" = fail ] && [ "$status" -ne 1 ]; then
    echo "FAIL: $what: the check let it pass (exit $status)"; failures=$((failures + 1))
  elif [ -n "$needle" ] && [[ "$output" != *"$needle"* ]]; then
    echo "FAIL: $what: the report does not say \"$needle\":"; echo "$output"; failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

good_tree
expect pass "the sound tree"

# Each case adds one file to the sound tree: where, what it includes, what the report says.
cases=(
  "src/models/Bad.h|\"services/Service.h\"|models/Bad.h:1: a record may not include a service|a record including a service"
  "src/platform/linux/Bad.cpp|\"services/Service.h\"|linux/Bad.cpp:1: a Linux backend may not include a service|a backend including a service"
  "src/services/Bad.cpp|\"platform/linux/Backend.h\"|a service may not include a Linux backend|a service including a backend"
  "src/core/Bad.h|\"models/Record.h\"|the toolkit may not include a record|the toolkit including a record"
  "src/platform/Bad.h|\"services/Service.h\"|a platform interface may not include a service|an interface including a service"
  "src/views/Bad.cpp|\"services/Service.h\"|a view may not include a service|a view including a service"
  "src/windows/Bad.cpp|\"AppServices.h\"|a view may not include the composition root|a view including the composition root"
  "src/views/Bad2.cpp|\"platform/linux/Backend.h\"|a view may not include a Linux backend|a view including a backend"
  "src/models/Bad3.h|<services/Service.h>|a record may not include a service|an include in angle brackets"
  "src/services/Bad4.h|\"AppModel.h\"|a service may not include the application model|a service including the model"
  "src/tools/Stray.cpp|\"core/Text.h\"|tools/Stray.cpp: is in no layer|a file in no layer"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include needle what <<<"$entry"
  good_tree
  put "$file" "$include"
  expect fail "$what" "$needle"
done

# A second include on a later line is reported with its own line number.
good_tree
put src/models/Late.h '"core/Text.h"' '"services/Service.h"'
expect fail "the line of the wrong include" "models/Late.h:2:"

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
