#!/usr/bin/env bash
# Sets up, builds Brevora Generator, installs the VST3 and LV2 bundles into
# ~/.vst3 and ~/.lv2 and the brevora-score converter into ~/.local/bin, and
# starts the standalone application.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

stage "Setup"
"$repo_root/scripts/setup.sh"

stage "Build: plug-ins, standalone, brevora-score"
build_dir="$repo_root/build"
configure "$build_dir" -DBREVORA_BUILD_TESTS=OFF -DBREVORA_BUILD_BENCH=OFF
build "$build_dir" BrevoraGenerator_VST3 BrevoraGenerator_LV2 BrevoraGenerator_Standalone brevora-score

stage ""
artefacts="$build_dir/source/BrevoraGenerator_artefacts/RelWithDebInfo"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
for bundle in "VST3/Brevora Generator.vst3:$HOME/.vst3" "LV2/Brevora Generator.lv2:$HOME/.lv2"; do
    src="$artefacts/${bundle%%:*}"
    dest="${bundle##*:}/$(basename "$src")"
    rm -rf "$dest.new"
    cp -r "$src" "$dest.new"
    rm -rf "$dest"
    mv "$dest.new" "$dest"
    echo "Installed $dest"
done

mkdir -p "$HOME/.local/bin"
cp "$build_dir/source/brevora-score_artefacts/RelWithDebInfo/brevora-score" "$HOME/.local/bin/brevora-score.new"
mv "$HOME/.local/bin/brevora-score.new" "$HOME/.local/bin/brevora-score"
echo "Installed $HOME/.local/bin/brevora-score"

app="$artefacts/Standalone/Brevora Generator"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the standalone application needs one. Built at: $app (try: xvfb-run -s '-screen 0 1280x1024x24' \"$app\")"
    exit 0
fi
exec "$app" "$@"
