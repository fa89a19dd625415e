#!/usr/bin/env bash
# Makes the Windows installer (MSI) and the portable zip of build/mingw/out in build/package/.
#   scripts/package.sh [--version 1.1.9.1] [--dest FOLDER]   (packaging/windows/package.py --help)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
exec "$(command -v /usr/bin/python3 || command -v python3)" packaging/windows/package.py "$@"
