#!/usr/bin/env bash
# Builds the page into OUT_DIR, installing its npm packages first when they are missing or stale.
set -euo pipefail
web_dir=$1
out_dir=$2
cd "$web_dir"
stamp=node_modules/.lock-stamp
if [ ! -d node_modules ] || [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
npm run --silent build -- --outDir "$out_dir" --emptyOutDir
