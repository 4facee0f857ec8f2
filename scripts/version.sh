#!/usr/bin/env bash
# Prints the release version, the one that CMakeLists.txt gives the project.
set -euo pipefail
cd "$(dirname "$0")/.."
sed -n 's/^project(Belro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
