#!/usr/bin/python3
"""The built VST3 bundle in Ardour 7, headless.

Ardour's Lua session tool (ardour7-lua) only reads Ardour's plug-in cache, so each
scenario starts from a fresh temporary HOME: the bundle is copied there and back-dated
(Ardour trusts a cache entry only when the module is strictly older than the cache
file), Ardour's VST3 scanner writes the cache, and then the scenario's Lua scripts run
with the dummy audio backend. Every Ardour process runs in its own process group and is
killed when it overruns its time limit. The temporary HOME is removed at the end.

Scenarios:
  session     scan, insert on a stereo track, parameters, non-default values, roll,
              save; plant a MIDI learn binding in the saved plug-in state; reload the
              session, read the values back, save again, and find values and binding in
              what the plug-in wrote.
  sine_level  a 1 kHz sine through the plug-in with MID +6 dB at 1 kHz, against a track
              at the defaults.
  track_io    a 1 kHz sine through the plug-in at its defaults on mono and stereo tracks,
              with strict I/O on from the start or switched on later: Ardour runs it one in,
              one out on the strict mono tracks, and every track passes the sine unchanged.
  host_preset a preset saved through Ardour, loaded back after the values moved, at rest
              and while rolling: each load returns, Ardour reads the preset's values back,
              and the plug-in's saved state holds them.
"""

import argparse
import base64
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
LUA_SESSION = shutil.which("ardour7-lua") or "/usr/bin/ardour7-lua"
RUN_TIMEOUT_S = 120

PLUGIN_NAME = "OSK VANTRO 500"
VENDOR = "OSK Audio Engineering"
COMPONENT_UID = "ABCDEF019182FAEB4F736B6156353030"  # the class id as Ardour writes it

PARAMETER_LABELS = ["In", "Drive", "Mix", "Output", "Eq", "Hpf", "Lf Freq", "Lf Gain", "Lf Q",
                    "Mid Freq", "Mid Gain", "Mid Q", "Hf Freq", "Hf Gain", "Hf Q", "Sat", "Bypass"]

# Host value (normalised) -> the value the plug-in keeps in real units.
SESSION_SETTINGS = [
    # label,     normalised, id,         real
    ("Drive",    0.8,        "drive",    10.8),
    ("Mix",      0.6,        "mix",      60.0),
    ("Eq",       0.0,        "eq_in",    0.0),
    ("Hpf",      0.5,        "hpf",      80.0),   # the skew centre
    ("Mid Gain", 0.75,       "mid_gain", 7.5),
    ("Sat",      0.25,       "sat",      3.0),
]
PLANTED_BINDINGS = [(7, "drive"), (21, "mid_gain"), (127, "hf_q")]


class ScenarioFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailure(message)


# --- the fresh HOME, the bundle and Ardour's cache -----------------------------------

def ardour_environment(home):
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "VST3_PATH"):
        env.pop(name, None)
    env["HOME"] = home
    return env


def backdate(root, seconds=60):
    when = time.time() - seconds
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            os.utime(os.path.join(folder, name), (when, when), follow_symlinks=False)
    os.utime(root, (when, when), follow_symlinks=False)


def run_process(command, env, cwd, timeout_s, what):
    """Runs one Ardour process in its own process group; kills the group on overrun."""
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace", start_new_session=True)
    try:
        output, _ = process.communicate(timeout=timeout_s)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        sys.stdout.write(output)
        raise ScenarioFailure(f"{what} did not finish within {timeout_s} s and was killed")
    finally:
        # Nothing of the group may outlive the run (Ardour starts helper threads and processes).
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
    print(f"--- {what}: exit {process.returncode} after {time.monotonic() - started:.1f} s")
    sys.stdout.write(output)
    return process.returncode, output


def install_and_scan(module, home, env):
    bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(module))))
    check(bundle.endswith(".vst3") and os.path.isdir(bundle), f"no VST3 bundle around {module}")
    check(os.access(LUA_SESSION, os.X_OK), f"{LUA_SESSION} is missing (Debian package ardour)")
    check(os.access(SCANNER, os.X_OK), f"{SCANNER} is missing (Debian package ardour)")

    vst3_folder = os.path.join(home, ".vst3")
    installed = os.path.join(vst3_folder, os.path.basename(bundle))
    shutil.copytree(bundle, installed, symlinks=True)
    backdate(vst3_folder)

    scan_env = dict(env)
    scan_env["LD_LIBRARY_PATH"] = ARDOUR_LIB + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    code, output = run_process([SCANNER, "-f", installed], scan_env, home, RUN_TIMEOUT_S, "ardour-vst3-scanner")
    check(code == 0, f"ardour-vst3-scanner failed with exit code {code}")

    cache_folder = os.path.join(home, ".cache", "ardour7", "vst")
    caches = [os.path.join(cache_folder, n) for n in os.listdir(cache_folder)] if os.path.isdir(cache_folder) else []
    check(len(caches) == 1, f"expected one VST3 cache file in {cache_folder}, found {len(caches)}")
    info = ET.parse(caches[0]).getroot().find("VST3Info")
    check(info is not None, "the scanner's cache holds no VST3Info")
    found = {k: info.get(k) for k in ("name", "vendor", "category", "version", "uid", "n_inputs", "n_outputs",
                                      "n_midi_inputs", "n_midi_outputs")}
    check(found == {"name": PLUGIN_NAME, "vendor": VENDOR, "category": "Fx", "version": "0.1.0",
                    "uid": COMPONENT_UID, "n_inputs": "2", "n_outputs": "2", "n_midi_inputs": "1",
                    "n_midi_outputs": "0"}, f"the scanner saw {found}")

    scripts = os.path.join(home, ".config", "ardour7", "scripts")
    os.makedirs(scripts, exist_ok=True)
    shutil.copy(os.path.join(HERE, "vantro500_level_probe.lua"), scripts)


def run_lua(script, arguments, home, env):
    command = [LUA_SESSION, os.path.join(HERE, script), HERE] + arguments
    code, output = run_process(command, env, home, RUN_TIMEOUT_S, script)
    failures = [line.split("\t", 1)[1] for line in output.splitlines() if line.startswith("FAIL\t")]
    check(not failures, f"{script}: " + "; ".join(failures))
    check(code == 0, f"{script} ended with exit code {code}")
    check("DONE" in output.splitlines(), f"{script} did not run to its end")
    return [line.split("\t")[1:] for line in output.splitlines() if line.startswith("RESULT\t")]


def settings_arguments(settings):
    return [f"{label}={value!r}" for label, value in settings]


# --- the plug-in's state inside the session file -------------------------------------
# Ardour keeps it as a base-64 VST3 preset: "VST3", version, class id (32 ASCII
# characters), offset of the chunk list; the chunks; then "List", count and entries of
# (id, offset, size). The "Comp" chunk is the component state: the processor's
# XML-in-memory block ("VC2!", length, text, zero byte) followed by the wrapper's data.

def plugin_chunk_text(session_file):
    tree = ET.parse(session_file)
    found = [p for p in tree.iter("Processor") if p.get("type") == "vst3" and p.get("name") == PLUGIN_NAME]
    check(len(found) == 1, f"expected one {PLUGIN_NAME} processor in {session_file}, found {len(found)}")
    check(found[0].get("unique-id") == COMPONENT_UID, f"the session names the class {found[0].get('unique-id')}")
    chunk = found[0].find("vst3/chunk")
    check(chunk is not None and chunk.text, "the session holds no state of the plug-in")
    return chunk.text.strip()


def split_preset(preset):
    check(preset[:4] == b"VST3" and len(preset) >= 48, "the plug-in's state is not a VST3 preset")
    list_offset = struct.unpack_from("<q", preset, 40)[0]
    check(preset[list_offset:list_offset + 4] == b"List", "the preset has no chunk list")
    count = struct.unpack_from("<i", preset, list_offset + 4)[0]
    chunks = []
    for i in range(count):
        chunk_id, offset, size = struct.unpack_from("<4sqq", preset, list_offset + 8 + 20 * i)
        chunks.append((chunk_id, preset[offset:offset + size]))
    return preset[:40], chunks


def join_preset(header, chunks):
    body = bytearray()
    entries = []
    for chunk_id, data in chunks:
        entries.append((chunk_id, 48 + len(body), len(data)))
        body += data
    list_offset = 48 + len(body)
    out = bytearray(header) + struct.pack("<q", list_offset) + body + b"List" + struct.pack("<i", len(entries))
    for entry in entries:
        out += struct.pack("<4sqq", *entry)
    return bytes(out)


def split_component(component):
    check(component[:4] == b"VC2!", "the component state does not start with the processor's block")
    length = struct.unpack_from("<I", component, 4)[0]
    end = 8 + length + 1
    check(end <= len(component) and component[end - 1] == 0, "the processor's block is cut short")
    return component[8:8 + length].decode("utf-8"), component[end:]


def join_component(xml_text, wrapper_data):
    text = xml_text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0" + wrapper_data


def processor_state(session_file):
    header, chunks = split_preset(base64.b64decode(plugin_chunk_text(session_file)))
    components = [data for chunk_id, data in chunks if chunk_id == b"Comp"]
    check(len(components) == 1, "the preset holds no component state")
    xml_text, wrapper_data = split_component(components[0])
    check(wrapper_data.endswith(b"JUCEPrivateData"), "the wrapper's private data is missing")
    return xml_text, ET.fromstring(xml_text.split("?>", 1)[1])


def check_saved_values(document, when):
    values = {p.get("id"): float(p.get("value")) for p in document.findall("PARAM")}
    check(len(values) == 16, f"{when}: the plug-in saved {len(values)} parameters, not 16")
    for label, _, param_id, real in SESSION_SETTINGS:
        check(math.isclose(values.get(param_id, math.nan), real, rel_tol=1e-4, abs_tol=1e-4),
              f"{when}: {param_id} saved as {values.get(param_id)}, expected {real}")


def saved_bindings(document):
    midi_learn = document.findall("MidiLearn")
    check(len(midi_learn) == 1 and list(document)[-1] is midi_learn[0],
          "the plug-in's document must end with exactly one MidiLearn element")
    return [(int(m.get("cc")), m.get("param")) for m in midi_learn[0].findall("Map")]


def plant_bindings(session_file, bindings):
    """Rewrites the plug-in's saved state with these bindings, as a session saved after
    learning them from the editor would hold it."""
    old_text = plugin_chunk_text(session_file)
    header, chunks = split_preset(base64.b64decode(old_text))
    rebuilt = []
    for chunk_id, data in chunks:
        if chunk_id == b"Comp":
            xml_text, wrapper_data = split_component(data)
            maps = "".join(f'<Map cc="{cc}" param="{param}"/>' for cc, param in bindings)
            check("<MidiLearn/>" in xml_text, "the saved state has no empty MidiLearn element to fill")
            data = join_component(xml_text.replace("<MidiLearn/>", f"<MidiLearn>{maps}</MidiLearn>"), wrapper_data)
        rebuilt.append((chunk_id, data))
    new_text = base64.b64encode(join_preset(header, rebuilt)).decode("ascii")

    with open(session_file, encoding="utf-8") as f:
        content = f.read()
    check(content.count(old_text) == 1, "the plug-in's state is not where it was expected in the session file")
    with open(session_file, "w", encoding="utf-8") as f:
        f.write(content.replace(old_text, new_text))


# --- scenarios ------------------------------------------------------------------------

def scenario_session(home, env):
    folder, name = os.path.join(home, "session"), "vantro500"
    session_file = os.path.join(folder, name + ".ardour")
    arguments = [folder, name] + settings_arguments([(label, value) for label, value, _, _ in SESSION_SETTINGS])

    results = run_lua("create_session.lua", arguments, home, env)

    listed = [r[1:] for r in results if r[0] == "listed"]
    check([PLUGIN_NAME, VENDOR] in [r[:2] for r in listed], f"Ardour lists no {PLUGIN_NAME} from {VENDOR}: {listed}")
    check(any(r[3] == COMPONENT_UID for r in listed if r[0] == PLUGIN_NAME), "listed with another class id")
    check([r[1:] for r in results if r[0] == "io"] == [["2", "2"]], "the plug-in is not stereo in, stereo out on the track")
    labels = [r[2] for r in results if r[0] == "parameter"]
    check(labels == PARAMETER_LABELS, f"Ardour shows the parameters {labels}")
    for label, value, _, _ in SESSION_SETTINGS:
        shown = [float(r[2]) for r in results if r[0] == "set" and r[1] == label]
        check(shown and math.isclose(shown[0], value, abs_tol=1e-6), f"{label} reads {shown} after setting {value}")

    _, document = processor_state(session_file)
    check_saved_values(document, "first save")
    check(saved_bindings(document) == [], "a binding appeared from nowhere")

    plant_bindings(session_file, PLANTED_BINDINGS)

    results = run_lua("reload_session.lua", arguments, home, env)
    for label, value, _, _ in SESSION_SETTINGS:
        read = [float(r[2]) for r in results if r[0] == "reloaded" and r[1] == label]
        check(read and math.isclose(read[0], value, abs_tol=1e-6), f"{label} reloaded as {read}, saved as {value}")

    # The plug-in writes its bindings from its own table, so they are only in this save
    # if it restored them from the session.
    _, document = processor_state(session_file)
    check_saved_values(document, "second save")
    check(saved_bindings(document) == PLANTED_BINDINGS,
          f"the reloaded plug-in saved the bindings {saved_bindings(document)}, expected {PLANTED_BINDINGS}")


def mid_freq_position(hz):
    # The host position of a frequency on the "Mid Freq" range (500..7000 Hz, 1800 Hz at mid-travel).
    skew = math.log(0.5) / math.log((1800 - 500) / (7000 - 500))
    return ((hz - 500) / (7000 - 500)) ** skew


def scenario_sine_level(home, env):
    settings = [("Mid Freq", mid_freq_position(1000.0)),
                ("Mid Gain", 0.7)]  # -15 + 30 * 0.7 = +6 dB
    results = run_lua("sine_level.lua", [os.path.join(home, "sine"), "sine"] + settings_arguments(settings), home, env)

    mean_square = {r[1]: float(r[2]) for r in results if r[0] == "mean_square"}
    check(set(mean_square) == {"flat_in", "flat_out", "shaped_in", "shaped_out"}, f"measurements: {mean_square}")
    for key, value in mean_square.items():
        check(value > 1e-6, f"{key} is silent (mean square {value})")

    def db(out_key, in_key):
        return 10.0 * math.log10(mean_square[out_key] / mean_square[in_key])

    input_db = 10.0 * math.log10(2.0 * mean_square["flat_in"])
    flat, shaped = db("flat_out", "flat_in"), db("shaped_out", "shaped_in")
    print(f"RESULT input peak {input_db:+.2f} dBFS; gain at defaults {flat:+.3f} dB; "
          f"with MID +6 dB at 1 kHz {shaped:+.3f} dB; difference {shaped - flat:+.3f} dB")

    # At the defaults the chain leaves 1 kHz alone (the AIR shelf sits above 14 kHz), so
    # the whole rise belongs to the MID band, whose gain at its centre is its setting.
    check(abs(flat) <= 0.7, f"the defaults change a 1 kHz sine by {flat:+.2f} dB")
    check(abs(shaped - 6.0) <= 0.7, f"MID +6 dB at 1 kHz changes a 1 kHz sine by {shaped:+.2f} dB")


# name -> (channels the plug-in runs with, in and out, on that track); Ardour's strict I/O
# gives the plug-in only the track's own channels.
TRACK_IO_CASES = {
    "Mono strict": ("strict", 1),
    "Mono toggled": ("strict", 1),
    "Stereo strict": ("strict", 2),
    "Stereo": ("flexible", 2),
}


def scenario_track_io(home, env):
    results = run_lua("track_io_level.lua", [os.path.join(home, "tracks"), "tracks"], home, env)

    tracks = {r[1]: r[2:] for r in results if r[0] == "track"}
    check(set(tracks) == set(TRACK_IO_CASES), f"tracks measured: {sorted(tracks)}")
    problems = []
    for name, (mode, channels) in TRACK_IO_CASES.items():
        found_mode, ins, outs, natural_ins, natural_outs, in_ms, out_ms = tracks[name]
        ins, outs, natural_ins, natural_outs = int(ins), int(outs), int(natural_ins), int(natural_outs)
        in_ms, out_ms = float(in_ms), float(out_ms)
        # The case must be the one meant: Ardour's set-up of the plug-in on this track.
        check(found_mode == mode and (ins, outs) == (channels, channels) and (natural_ins, natural_outs) == (2, 2),
              f"{name}: a {found_mode} track running the plug-in {ins} in / {outs} out (natural "
              f"{natural_ins} / {natural_outs}), expected {mode}, {channels} / {channels} of 2 / 2")
        check(in_ms > 1e-4, f"{name}: the generator's sine does not reach the plug-in (mean square {in_ms})")
        gain = 10.0 * math.log10(out_ms / in_ms) if out_ms > 0 else -math.inf
        print(f"RESULT {name}: plug-in {ins} in / {outs} out; input peak "
              f"{10.0 * math.log10(2.0 * in_ms):+.2f} dBFS; gain at defaults {gain:+.3f} dB")
        # At the defaults the chain leaves 1 kHz alone (as in sine_level), on one channel
        # as on two.
        if not abs(gain) <= 0.7:
            problems.append(f"{name} changes a 1 kHz sine by {gain:+.2f} dB")
    check(not problems, "; ".join(problems))


# The preset's values (as in the session scenario) and the ones the instance is moved to
# before each load: every one differs.
PRESET_LABEL = "Vantro host preset"
MOVED_SETTINGS = [
    ("Drive",    0.3),
    ("Mix",      1.0),
    ("Eq",       1.0),
    ("Hpf",      0.1),
    ("Mid Gain", 0.2),
    ("Sat",      0.9),
]


def scenario_host_preset(home, env):
    folder, name = os.path.join(home, "preset"), "preset"
    preset_settings = [(label, value) for label, value, _, _ in SESSION_SETTINGS]
    arguments = ([folder, name, PRESET_LABEL] + settings_arguments(preset_settings) + ["/"]
                 + settings_arguments(MOVED_SETTINGS))

    # A load that deadlocks Ardour ends in run_lua's time limit, which kills it.
    results = run_lua("host_preset.lua", arguments, home, env)

    saved = [r for r in results if r[0] == "saved"]
    check(saved and saved[0][2] == "true", f"Ardour saved no preset: {saved}")
    presets = [os.path.join(folder_, f) for folder_, _, files in os.walk(os.path.join(home, ".vst3", "presets"))
               for f in files if f.endswith(".vstpreset")]
    check(len(presets) == 1 and os.path.basename(presets[0]) == PRESET_LABEL + ".vstpreset",
          f"expected one preset file named after its label, found {presets}")
    print(f"RESULT the preset file: {os.path.relpath(presets[0], home)}")

    for when in ("rest", "rolling"):
        loaded = [r for r in results if r[0] == "loaded" and r[1] == when]
        read = [r for r in results if r[0] == "read_back" and r[1] == when]
        check(loaded and loaded[0][2] == "true", f"{when}: the load did not return true: {loaded}")
        check(read and read[0][2] == "true", f"{when}: Ardour did not read the preset's values back: {read}")
        print(f"RESULT load at {when}: returned after {loaded[0][3]} s, values read back after {read[0][3]} s")
        for label, value in preset_settings:
            shown = [float(r[2]) for r in results if r[0] == "after_" + when and r[1] == label]
            check(shown and math.isclose(shown[0], value, abs_tol=1e-4), f"{when}: {label} reads {shown}, the preset holds {value}")

    _, document = processor_state(os.path.join(folder, name + ".ardour"))
    check_saved_values(document, "the save after the loads")


SCENARIOS = {"session": scenario_session, "sine_level": scenario_sine_level, "track_io": scenario_track_io,
             "host_preset": scenario_host_preset}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--module", required=True, help="the plug-in binary inside the built .vst3 bundle")
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--keep", action="store_true", help="keep the temporary HOME for inspection")
    options = parser.parse_args()

    # ctest ends an overrunning test with SIGTERM: leave through the clean-up below.
    def terminated(signum, frame):
        raise ScenarioFailure(f"terminated by signal {signum}")
    signal.signal(signal.SIGTERM, terminated)

    started = time.monotonic()
    home = os.path.realpath(tempfile.mkdtemp(prefix="vantro500-ardour-"))
    try:
        env = ardour_environment(home)
        install_and_scan(options.module, home, env)
        SCENARIOS[options.scenario](home, env)
    except ScenarioFailure as failure:
        print(f"FAILED ({options.scenario}): {failure}")
        return 1
    finally:
        if options.keep:
            print(f"kept {home}")
        else:
            shutil.rmtree(home, ignore_errors=True)
        print(f"--- scenario {options.scenario} took {time.monotonic() - started:.1f} s")

    print(f"PASSED ({options.scenario})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
