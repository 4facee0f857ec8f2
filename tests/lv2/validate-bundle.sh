#!/usr/bin/env bash
# Checks the LV2 bundle's description against the LV2 specifications with lv2_validate, which
# lv2-dev installs (it needs sord_validate from sordi). Skipped where the validator is missing.
#   validate-bundle.sh <bundle folder>
set -uo pipefail

if ! command -v lv2_validate >/dev/null || ! command -v sord_validate >/dev/null; then
    echo "lv2_validate or sord_validate missing (lv2-dev, sordi): skipped"
    exit 77
fi

report="$(lv2_validate "$1"/*.ttl 2>&1)"
if ! grep -q "^Found 0 errors" <<<"$report"; then
    grep -v "^Skipping file" <<<"$report"
    exit 1
fi
grep "^Found" <<<"$report"
