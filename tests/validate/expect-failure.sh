#!/usr/bin/env bash
# expect-failure.sh CASE-PATTERN VALIDATOR PLUGIN [OPTIONS...]
#
# Passes when the validator fails on the plug-in, and fails at the case whose
# line matches CASE-PATTERN (an extended regular expression): a control
# plug-in made with one fault must be caught by the case meant for it.
set -uo pipefail

pattern=$1
shift

output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"

if [[ $status -eq 0 ]]; then
    echo "expect-failure.sh: the validator passed a plug-in made to fail" >&2
    exit 1
fi

if ! grep -Eq "$pattern" <<< "$output"; then
    echo "expect-failure.sh: no failing line matches: $pattern" >&2
    exit 1
fi

if ! tail -n 1 <<< "$output" | grep -Eq '^[0-9]+ passed, [1-9][0-9]* failed$'; then
    echo "expect-failure.sh: the run did not end with its \"N passed, M failed\" line" >&2
    exit 1
fi
