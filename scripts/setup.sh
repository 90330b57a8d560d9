#!/usr/bin/env bash
# Installs what building and testing Quorvel needs, and nothing that is already there.
# Debian packages come from apt-get; DuckDB comes from the npm registry, pinned and
# checked against its published integrity hash, into the git-ignored folder .deps/.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
deps="$top/.deps"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  nlohmann-json3-dev
  libflatbuffers-dev flatbuffers-compiler
  libzip-dev libexpat1-dev libxlsxwriter-dev libfreexl-dev libxml2-dev
  libuchardet-dev libpoppler-private-dev
  nodejs
  python3 python3-openpyxl python3-xlrd python3-levenshtein python3-reportlab python3-pil
  time
  qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-translations-l10n
  xvfb xauth fonts-jetbrains-mono python3-fonttools python3-brotli
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm comes with the machine's Node.js where it has one; Debian's package only when it has none.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# DuckDB 1.4.4: the shared library from the node bindings, the header from the duckdb package.
case "$(uname -m)" in
  x86_64) arch=x64 ;;
  aarch64 | arm64) arch=arm64 ;;
  *) echo "setup: DuckDB is packaged for x86_64 and arm64 only, not $(uname -m)." >&2; exit 1 ;;
esac
lib_pkg="@duckdb/node-bindings-linux-$arch@1.4.4-r.4"
hdr_pkg="duckdb@1.4.4"
declare -A pinned=(
  ["@duckdb/node-bindings-linux-x64@1.4.4-r.4"]="sha512-jBTL/WvfwxLToFa/pVHfT6elMtltJGnc3wSuxZD9OfMltit9YUdVFS37vBFQzXMT1Z8OWjtSjMh+zPKxOwHLHA=="
  ["duckdb@1.4.4"]="sha512-hEJJ5hyVF0VLj3dmOLpsWrQR0b3d4Ykqtygm6iUXjHJDDnSqg/USKxcb5qvNrOhFYPgktayU6dXCtgPqcmmpog=="
)

fetch_checked() { # package spec -> path of the verified tarball
  local spec="$1" want tgz got
  want="${pinned[$spec]:-}"
  [ -n "$want" ] || want="$(npm view "$spec" dist.integrity)"
  mkdir -p "$deps/npm"
  tgz="$(cd "$deps/npm" && npm pack --silent "$spec" | tail -n 1)"
  got="sha512-$(node -e 'const c = require("crypto"), f = require("fs");
    process.stdout.write(c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"));' "$deps/npm/$tgz")"
  if [ "$got" != "$want" ]; then
    rm -f "$deps/npm/$tgz"
    echo "setup: $spec does not match its integrity hash; refusing it." >&2
    exit 1
  fi
  echo "$deps/npm/$tgz"
}

if [ ! -f "$deps/duckdb/lib/libduckdb.so" ] || [ ! -f "$deps/duckdb/include/duckdb.h" ]; then
  echo "setup: fetching DuckDB 1.4.4 from the npm registry"
  rm -rf "$deps/duckdb" && mkdir -p "$deps/duckdb/lib" "$deps/duckdb/include"
  tgz="$(fetch_checked "$lib_pkg")"
  tar -xzf "$tgz" -C "$deps/duckdb/lib" --strip-components=1 package/libduckdb.so
  tgz="$(fetch_checked "$hdr_pkg")"
  tar -xzf "$tgz" -C "$deps/duckdb/include" --strip-components=5 package/src/duckdb/src/include/duckdb.h
  rm -rf "$deps/npm"
fi

# The independent Arrow reader that the stream tests compare against.
if [ ! -f "$deps/node/node_modules/apache-arrow/package.json" ]; then
  echo "setup: installing apache-arrow for the stream tests"
  mkdir -p "$deps/node"
  (cd "$deps/node" && [ -f package.json ] || echo '{"private": true}' > package.json)
  (cd "$deps/node" && npm install --silent --no-audit --no-fund apache-arrow@21.2.0)
fi
