# gdb script for ardour_host_sync_test.sh (ARDOUR_SYNC_TRACE=FILE): runs the
# program given to gdb and writes one line to $ARDOUR_SYNC_TRACE_OUT each
# time the plug-in asks its JUCE wrapper for the host position, with what the
# host handed the wrapper:
#   VST3: the ProcessContext Ardour passed to process() (JuceVST3Component
#         keeps a copy);
#   LV2:  the position JUCE's wrapper parsed from Ardour's time:Position
#         atoms (JUCE reads time:frame, speed, bar, beat, beatUnit,
#         beatsPerBar and beatsPerMinute; fields it could not find show "-").
# The breakpoints never stop the program; the plug-in's own code is not
# touched. It needs the plug-in built with debug information.
import os

import gdb

out = open(os.environ["ARDOUR_SYNC_TRACE_OUT"], "w", buffering=1)

# VST3 ProcessContext::state bits.
VST3_FLAGS = [
    (1 << 1, "playing"), (1 << 2, "cycleActive"), (1 << 3, "recording"), (1 << 8, "systemTimeValid"),
    (1 << 9, "projectTimeMusicValid"), (1 << 10, "tempoValid"), (1 << 11, "barPositionValid"),
    (1 << 12, "cycleValid"), (1 << 13, "timeSigValid"), (1 << 14, "smpteValid"), (1 << 15, "clockValid"),
    (1 << 17, "contTimeValid"), (1 << 18, "chordValid"),
]

# juce::AudioPlayHead::PositionInfo flag bits.
FLAG_TIME_SIG, FLAG_LAST_BAR_START, FLAG_PPQ, FLAG_TEMPO = 1 << 0, 1 << 4, 1 << 5, 1 << 7
FLAG_SAMPLES, FLAG_BAR_COUNT, FLAG_PLAYING, FLAG_LOOPING = 1 << 8, 1 << 9, 1 << 11, 1 << 13


def optional_value(opt):
    """The value of a std::optional, or None."""
    payload = opt["_M_payload"]
    if not bool(payload["_M_engaged"]):
        return None
    return payload["_M_payload"]["_M_value"]


class Lv2Position(gdb.Breakpoint):
    def stop(self):
        info = optional_value(gdb.parse_and_eval("this->info.opt"))
        if info is None:
            out.write("LV2  no position yet\n")
            return False
        flags = int(info["flags"])

        def field(bit, text):
            return text() if flags & bit else "-"

        out.write("LV2  timeInSamples=%s ppq=%s bpm=%s barCount=%s lastBarStartPpq=%s playing=%d looping=%d sig=%s\n" % (
            field(FLAG_SAMPLES, lambda: "%d" % int(info["timeInSamples"])),
            field(FLAG_PPQ, lambda: "%.9f" % float(info["positionPpq"])),
            field(FLAG_TEMPO, lambda: "%.4f" % float(info["tempoBpm"])),
            field(FLAG_BAR_COUNT, lambda: "%d" % int(info["barCount"])),
            field(FLAG_LAST_BAR_START, lambda: "%.6f" % float(info["lastBarStartPpq"])),
            1 if flags & FLAG_PLAYING else 0, 1 if flags & FLAG_LOOPING else 0,
            field(FLAG_TIME_SIG, lambda: "%d/%d" % (int(info["timeSignature"]["numerator"]),
                                                    int(info["timeSignature"]["denominator"])))))
        return False


class Vst3Position(gdb.Breakpoint):
    def stop(self):
        c = gdb.parse_and_eval("this->processContext")
        state = int(c["state"])
        names = "|".join(name for bit, name in VST3_FLAGS if state & bit)
        out.write("VST3 projectTimeSamples=%d projectTimeMusic=%.9f barPositionMusic=%.6f tempo=%.4f sig=%d/%d "
                  "cycle=%.6f..%.6f continousTimeSamples=%d systemTime=%d state=%s\n" % (
                      int(c["projectTimeSamples"]), float(c["projectTimeMusic"]), float(c["barPositionMusic"]),
                      float(c["tempo"]), int(c["timeSigNumerator"]), int(c["timeSigDenominator"]),
                      float(c["cycleStartMusic"]), float(c["cycleEndMusic"]), int(c["continousTimeSamples"]),
                      int(c["systemTime"]), names))
        return False


for command in ("set pagination off", "set confirm off", "set breakpoint pending on",
                "set print thread-events off", "set print inferior-events off",
                "handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 SIG35 SIG36 SIG37 SIG38 SIG39 SIG40 "
                "nostop noprint pass"):
    gdb.execute(command)
Lv2Position("juce::lv2_client::PlayHead::getPosition")
Vst3Position("juce::JuceVST3Component::getPosition")
gdb.execute("run")
exit_code = gdb.parse_and_eval("$_exitcode")
out.close()
gdb.execute("quit %d" % (int(exit_code) if exit_code.type.code != gdb.TYPE_CODE_VOID else 1))
