# Runs the built brevora-score as a user would: on an example (checking its
# report and reading its file with python3-mido, then writing that file back
# as score text with --to-score and converting it again), or on a broken score
# (checking the status and the error on standard error).
# cmake -DCLI=<program> -DSCORE=<score.txt> -DOUT=<out.mid> [-DBROKEN=1] -P ScoreCommandRun.cmake
if(BROKEN)
    file(WRITE "${SCORE}" "instrument: X\ncell: 1/4\n\nstart_bar: 0\n")
    execute_process(COMMAND "${CLI}" "${SCORE}" -o "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 1)
        message(FATAL_ERROR "a broken score should exit with status 1, not '${rc}'")
    endif()
    if(NOT err STREQUAL "ERROR: Failed to parse score. Check format.\n  Line 3: expected \"start_bar:\" directly after \"cell:\"\n")
        message(FATAL_ERROR "unexpected error text: '${err}'")
    endif()
    if(EXISTS "${OUT}" OR NOT out STREQUAL "")
        message(FATAL_ERROR "a broken score must write nothing")
    endif()
    return()
endif()

get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
file(REMOVE "${OUT}")
execute_process(COMMAND "${CLI}" "${SCORE}" -o "${OUT}" --clips RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "brevora-score failed with status ${rc}: ${err}")
endif()
set(summary "Score parsed successfully:\n  Tempo: [-0-9]+\n  Time Signature: [^\n]*\n  Total Bars: [-0-9]+\n  Instruments: [0-9]+\n")
set(clip "  Clip: track=[0-9]+, start=[0-9]+, length=[0-9]+, notes=[0-9]+\n")
if(NOT out MATCHES "^${summary}MIDI file created: [^\n]+\n(${clip})+$" OR NOT err STREQUAL "")
    message(FATAL_ERROR "unexpected report:\n${out}\n${err}")
endif()

# The notes the clips report are the notes an independent reader finds.
string(REGEX MATCHALL "notes=[0-9]+" counts "${out}")
set(reported 0)
foreach(c IN LISTS counts)
    string(REPLACE "notes=" "" n "${c}")
    math(EXPR reported "${reported} + ${n}")
endforeach()
execute_process(
    COMMAND /usr/bin/python3 -c "import mido, sys; f = mido.MidiFile(sys.argv[1]); assert f.type == 1 and f.ticks_per_beat == 960; print(sum(1 for t in f.tracks for m in t if m.type == 'note_on' and m.velocity > 0), end='')" "${OUT}"
    RESULT_VARIABLE prc OUTPUT_VARIABLE found ERROR_VARIABLE perr)
if(NOT prc EQUAL 0)
    message(FATAL_ERROR "python3-mido could not read ${OUT}: ${perr}")
endif()
if(NOT found EQUAL reported)
    message(FATAL_ERROR "mido finds ${found} notes, the clip lines report ${reported}")
endif()

# And back: the MIDI file as score text, which the program converts again to a
# file with the same notes.
string(REGEX REPLACE "\\.mid$" ".back.txt" back "${OUT}")
string(REGEX REPLACE "\\.mid$" ".back.mid" backMidi "${OUT}")
execute_process(COMMAND "${CLI}" --to-score "${OUT}" -o "${back}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Score written: [^\n]+ \\([0-9]+ instruments, [0-9]+ bars\\)\n$" OR NOT err STREQUAL "")
    message(FATAL_ERROR "--to-score failed with status ${rc}:\n${out}\n${err}")
endif()
execute_process(COMMAND "${CLI}" "${back}" -o "${backMidi}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the written score does not convert: ${err}")
endif()
execute_process(
    COMMAND /usr/bin/python3 -c "
import mido, sys
def notes(path):
    out = []
    for i, t in enumerate(mido.MidiFile(path).tracks):
        now = 0
        for m in t:
            now += m.time
            if m.type == 'note_on' and m.velocity > 0:
                out.append((i, now, m.note))
    return sorted(out)
a, b = notes(sys.argv[1]), notes(sys.argv[2])
sys.exit(0 if a == b else 'the notes differ: %d and %d' % (len(a), len(b)))
" "${OUT}" "${backMidi}"
    RESULT_VARIABLE prc ERROR_VARIABLE perr)
if(NOT prc EQUAL 0)
    message(FATAL_ERROR "the score written back does not give the same notes: ${perr}")
endif()
