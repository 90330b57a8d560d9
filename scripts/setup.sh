#!/usr/bin/env bash
# Installs what building and testing Quorvel needs, and nothing that is already there.
# Debian packages come from apt-get; DuckDB and the desktop's fonts and line icons come
# from the npm registry, pinned and checked against their published integrity hashes,
# into the git-ignored folder .deps/.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
deps="$top/.deps"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  nlohmann-json3-dev
  libflatbuffers-dev flatbuffers-compiler
  libzip-dev libexpat1-dev libxlsxwriter-dev libfreexl-dev libxml2-dev libisal-dev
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
  ["@ibm/plex-sans@1.1.0"]="sha512-WPgvO6Yfj2w5YbhyAr1tv95RUz4LRJlqN+CmYvBglabXteufP1D1E9BABMde+ZIKdRbFJDoKF5eQzfhpnbgZcQ=="
  ["@fontsource/schibsted-grotesk@5.3.0"]="sha512-9k+Fd2eg7umKxI2JV2HtDcOkXEM0iJx0u4Iu1b+QHikVU8Sl/MtozJ/mtZfsltR6xnVGSQjpcxXQeJPW0KGpIA=="
  ["lucide-static@1.87.0"]="sha512-PqBn/aXv1MQLE18HqRO9iBzaH7nehke0Yu9B1Js/PFv0penav2j7LcyHr7lf30ssB1cNjW13OkuYmFfOwYGj+g=="
)

# Tarballs are downloaded into a folder of this run alone, so two set-ups sharing .deps
# never see each other's half-written downloads.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

fetch_checked() { # package spec -> path of the verified tarball
  local spec="$1" want tgz got
  want="${pinned[$spec]:-}"
  [ -n "$want" ] || want="$(npm view "$spec" dist.integrity)"
  tgz="$(cd "$stage" && npm pack --silent "$spec" | tail -n 1)"
  got="sha512-$(node -e 'const c = require("crypto"), f = require("fs");
    process.stdout.write(c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"));' "$stage/$tgz")"
  if [ "$got" != "$want" ]; then
    rm -f "$stage/$tgz"
    echo "setup: $spec does not match its integrity hash; refusing it." >&2
    exit 1
  fi
  echo "$stage/$tgz"
}

if [ ! -f "$deps/duckdb/lib/libduckdb.so" ] || [ ! -f "$deps/duckdb/include/duckdb.h" ]; then
  echo "setup: fetching DuckDB 1.4.4 from the npm registry"
  rm -rf "$deps/duckdb" && mkdir -p "$deps/duckdb/lib" "$deps/duckdb/include"
  tgz="$(fetch_checked "$lib_pkg")"
  tar -xzf "$tgz" -C "$deps/duckdb/lib" --strip-components=1 package/libduckdb.so
  tgz="$(fetch_checked "$hdr_pkg")"
  tar -xzf "$tgz" -C "$deps/duckdb/include" --strip-components=5 package/src/duckdb/src/include/duckdb.h
fi

# The desktop's fonts and icons. Each package goes into its own folder with a stamp that
# names the exact package; the stamp is written last, so an interrupted unpacking is
# simply done again. The build converts the WOFF fonts and picks the icons it uses.
unpack_asset() { # folder, package spec, members to extract...
  local dir="$deps/$1" spec="$2" tgz
  shift 2
  [ "$(cat "$dir/.package" 2>/dev/null)" = "$spec" ] && return 0
  echo "setup: fetching $spec from the npm registry"
  tgz="$(fetch_checked "$spec")"
  rm -rf "$dir.new" && mkdir -p "$dir.new"
  tar -xzf "$tgz" -C "$dir.new" --strip-components=1 --wildcards "$@"
  echo "$spec" > "$dir.new/.package"
  rm -rf "$dir" && mv "$dir.new" "$dir"
}
unpack_asset plex-sans "@ibm/plex-sans@1.1.0" package/LICENSE.txt \
  package/fonts/complete/woff/IBMPlexSans-Regular.woff \
  package/fonts/complete/woff/IBMPlexSans-SemiBold.woff
unpack_asset schibsted-grotesk "@fontsource/schibsted-grotesk@5.3.0" package/LICENSE \
  'package/files/schibsted-grotesk-latin-700-normal.woff' \
  'package/files/schibsted-grotesk-latin-ext-700-normal.woff'
unpack_asset lucide-static "lucide-static@1.87.0" package/LICENSE 'package/icons/*.svg'

# The independent Arrow reader that the stream tests compare against.
if [ ! -f "$deps/node/node_modules/apache-arrow/package.json" ]; then
  echo "setup: installing apache-arrow for the stream tests"
  mkdir -p "$deps/node"
  (cd "$deps/node" && [ -f package.json ] || echo '{"private": true}' > package.json)
  (cd "$deps/node" && npm install --silent --no-audit --no-fund apache-arrow@21.2.0)
fi
