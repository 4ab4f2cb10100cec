# Corrects what JUCE writes into the LV2 bundle's Turtle files (run after each
# LV2 build with -DBUNDLE=<bundle folder>):
# - the plug-in is a MIDI plug-in (lv2:MIDIPlugin), not a bare lv2:Plugin;
# - the maintainer has no e-mail address, so none is written (an empty one
#   reads as the address of dsp.ttl itself);
# - the one preset is labelled.
if(NOT DEFINED BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl" OR NOT EXISTS "${BUNDLE}/manifest.ttl")
    message(FATAL_ERROR "Lv2Metadata: no LV2 bundle at '${BUNDLE}'")
endif()

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:MIDIPlugin ;" dsp "${dsp}")
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REPLACE "rdfs:label \"\" ;" "rdfs:label \"Default\" ;" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
