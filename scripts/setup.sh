#!/usr/bin/env bash
# Prepares a Debian machine to build Brevora Generator: installs the packages the
# build and the tests need (only those missing) and, unless a JUCE 8 checkout is
# given in BREVORA_JUCE_DIR, unpacks Debian's JUCE 8 source package into
# third_party/juce, with the project's small patches to JUCE (cmake/patches)
# applied. Safe to run again; it does nothing when all is in place.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dest="$repo_root/third_party/juce"

packages=(
    build-essential cmake pkg-config ccache lld dpkg-dev patch
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev libxrender-dev libxtst-dev
    libgl-dev libpng-dev libjpeg-dev zlib1g-dev libexpat1-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb openbox fonts-dejavu-core
    python3-mido midicsv clang libclang-rt-dev clang-format
    jalv jackd2 lilv-utils lv2-dev
    ardour
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

apt_updated=0
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    apt_updated=1
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The patches in cmake/patches, each applied once: one that is applied
# already is left alone. With `check`, nothing is changed; a missing patch is
# an error that says how to apply it.
juce_patches() {
    local mode="$1" dir="$2" p
    for p in "$repo_root"/cmake/patches/*.patch; do
        [ -e "$p" ] || continue
        if patch -p1 -R --dry-run -s -f -d "$dir" <"$p" >/dev/null 2>&1; then
            continue
        fi
        if [ "$mode" = check ]; then
            echo "setup: $dir lacks $(basename "$p"); apply it with: patch -p1 -d '$dir' < '$p'" >&2
            return 1
        fi
        patch -p1 -s -f -d "$dir" <"$p" || {
            echo "setup: $(basename "$p") does not apply to $dir" >&2
            return 1
        }
        echo "setup: applied $(basename "$p") to $dir"
    done
}

if [ -n "${BREVORA_JUCE_DIR:-}" ]; then
    echo "setup: using JUCE from $BREVORA_JUCE_DIR"
    juce_patches check "$BREVORA_JUCE_DIR"
    exit 0
fi

if [ -f "$juce_dest/CMakeLists.txt" ]; then
    juce_patches apply "$juce_dest"
    exit 0
fi

# Debian's trixie suite carries JUCE 8 as a source package. Fetch it from the
# repository this machine's apt already uses, with a private source list and
# private list folder so the system's apt configuration is left untouched.
echo "setup: fetching Debian's JUCE 8 source package"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
repo_uri="$(apt-get indextargets --format '$(REPO_URI)' | grep -v -- '-security' | grep -m1 -E '/debian/?$' || true)"
if [ -z "$repo_uri" ]; then
    repo_uri="$(apt-get indextargets --format '$(REPO_URI)' | head -n1)"
fi
if [ -z "$repo_uri" ]; then
    echo "setup: cannot find the machine's Debian repository; pass a JUCE 8 checkout in BREVORA_JUCE_DIR" >&2
    exit 1
fi
mkdir -p "$work/lists/partial"
echo "deb-src $repo_uri trixie main" > "$work/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
          -o "Dir::State::Lists=$work/lists" -o "APT::Get::List-Cleanup=0")
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only juce >/dev/null)
dsc="$(ls "$work"/juce_*.dsc | head -n1)"
mkdir -p "$repo_root/third_party"
rm -rf "$juce_dest.tmp"
dpkg-source --no-check -x "$dsc" "$juce_dest.tmp" >/dev/null
juce_patches apply "$juce_dest.tmp"
mv "$juce_dest.tmp" "$juce_dest"
echo "setup: JUCE unpacked into $juce_dest"
