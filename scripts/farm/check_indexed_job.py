"""check_indexed_job.py DOCS ZANREAD R3DCLIP WORKDIR: what can be checked of the
Kubernetes Indexed Job in DOCS (the ```yaml block of "kind: Job") without a
cluster.

1. It is a batch/v1 Job an Indexed Job controller accepts: completionMode
   Indexed, whole completions and parallelism, a pod template that is not
   restarted in place (Never or OnFailure).
2. Each pod's command, run by sh as the container runs it, with
   JOB_COMPLETION_INDEX set to 0 ... completions-1 and the pod's volumes
   mapped to folders of WORKDIR: zanread must take the shard it is handed,
   and the pods together must write every frame of a clip once, each the
   same bytes as one zanread export of the whole clip.
"""

import json
import os
import subprocess
import sys

import yaml

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from docsblock import block_with  # noqa: E402

CLIP_FRAMES = 48


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def indexed_job(manifest):
    """The manifest's completions and its one container, after checking the fields."""
    require(isinstance(manifest, dict), "the block is not one YAML mapping")
    require(manifest.get("apiVersion") == "batch/v1", "apiVersion is not batch/v1")
    require(manifest.get("kind") == "Job", "kind is not Job")
    spec = manifest.get("spec") or {}
    require(spec.get("completionMode") == "Indexed", "spec.completionMode is not Indexed")
    for field in ("completions", "parallelism"):
        value = spec.get(field)
        require(isinstance(value, int) and not isinstance(value, bool) and value >= 1,
                f"spec.{field} is not a whole number of at least 1: {value!r}")
    pod = (spec.get("template") or {}).get("spec") or {}
    require(pod.get("restartPolicy") in ("Never", "OnFailure"),
            f"an Indexed Job's pods restart Never or OnFailure, not {pod.get('restartPolicy')!r}")
    containers = pod.get("containers") or []
    require(len(containers) == 1, f"{len(containers)} containers, not 1")
    return spec["completions"], pod, containers[0]


def volume_folders(pod, container, root):
    """{mountPath: folder under root} for each of the container's volume mounts."""
    volumes = {volume.get("name") for volume in pod.get("volumes") or []}
    folders = {}
    for mount in container.get("volumeMounts") or []:
        require(mount.get("name") in volumes, f"volume {mount.get('name')!r} is not declared")
        folder = os.path.join(root, mount["name"])
        os.makedirs(folder, exist_ok=True)
        folders[mount["mountPath"].rstrip("/")] = folder
    return folders


def local_path(word, folders):
    """word with a path inside a volume mapped to the volume's folder."""
    for mount, folder in folders.items():
        if word == mount or word.startswith(mount + "/"):
            return folder + word[len(mount):]
    return word


def shim(words):
    """The pod's 'zanread': records its command line, then runs the real
    zanread on it with the volumes' paths mapped (unless dry)."""
    config = json.loads(os.environ["ZANREAD_SHIM"])
    with open(config["calls"], "a", encoding="utf-8") as calls:
        calls.write(json.dumps(words) + "\n")
    if config["dry"]:
        sys.exit(0)
    zanread = config["zanread"]
    os.execv(zanread, [zanread] + [local_path(word, config["folders"]) for word in words])


def install_shim(folder):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "zanread")
    with open(path, "w", encoding="utf-8") as file:
        file.write(f"#!{sys.executable}\n"
                   "import sys\n"
                   "sys.dont_write_bytecode = True\n"
                   f"sys.path.insert(0, {json.dumps(os.path.dirname(os.path.abspath(__file__)))})\n"
                   "import check_indexed_job\n"
                   "check_indexed_job.shim(sys.argv[1:])\n")
    os.chmod(path, 0o755)
    return folder


class Pods:
    """The container's command, run by sh as the container runs it, once a pod."""

    def __init__(self, container, zanread, folders, work):
        self.command = list(container.get("command") or []) + list(container.get("args") or [])
        require(self.command, "the container has no command")
        self.path = install_shim(os.path.join(work, "bin")) + os.pathsep + os.environ["PATH"]
        self.calls = os.path.join(work, "calls")
        self.config = {"zanread": zanread, "folders": folders, "calls": self.calls}

    def run(self, index, dry=False):
        """zanread's command line in pod index, and the last line it wrote on
        standard error."""
        open(self.calls, "w", encoding="utf-8").close()
        environment = {"PATH": self.path, "JOB_COMPLETION_INDEX": str(index),
                       "ZANREAD_SHIM": json.dumps(dict(self.config, dry=dry))}
        result = subprocess.run(self.command, env=environment, capture_output=True, text=True,
                                check=False)
        require(result.returncode == 0,
                f"pod {index} exited {result.returncode}: {result.stderr.strip()}")
        with open(self.calls, encoding="utf-8") as file:
            calls = [json.loads(line) for line in file]
        require(len(calls) == 1, f"pod {index} ran zanread {len(calls)} times")
        lines = result.stderr.strip().splitlines()
        return calls[0], lines[-1] if lines else ""


def same_files(folder, reference):
    names = sorted(os.listdir(folder))
    expected = sorted(os.listdir(reference))
    require(len(expected) == CLIP_FRAMES, f"one export wrote {len(expected)} files")
    require(names == expected, f"the pods' files are not those of one export: {names}")
    for name in names:
        with open(os.path.join(folder, name), "rb") as ours, \
                open(os.path.join(reference, name), "rb") as theirs:
            require(ours.read() == theirs.read(), f"{name} differs from one export's")


def check(docs, zanread, r3dclip, work):
    manifest = yaml.safe_load(block_with(docs, "yaml", "kind: Job"))
    completions, pod, container = indexed_job(manifest)
    folders = volume_folders(pod, container, os.path.join(work, "volumes"))
    pods = Pods(container, zanread, folders, work)

    # The clip goes where the pods' command line names it.
    words, _ = pods.run(0, dry=True)
    require(words[:1] == ["export"] and len(words) >= 3,
            f"the pod does not run zanread export: {words}")
    clip = local_path(words[1], folders)
    subprocess.run([r3dclip, "make", clip, "--width", "512", "--height", "270", "--frames",
                    str(CLIP_FRAMES)], check=True, stdout=subprocess.DEVNULL)

    written = 0
    for index in range(completions):
        words, summary = pods.run(index)
        shard = words[words.index("--shard") + 1] if "--shard" in words else None
        require(shard == f"{index}/{completions}",
                f"pod {index} exports shard {shard!r}, not {index}/{completions}")
        count = summary.split(" ", 1)[0]
        require(count.isdigit(), f"pod {index} wrote no summary: {summary!r}")
        written += int(count)
    require(written == CLIP_FRAMES, f"the pods wrote {written} frames, not {CLIP_FRAMES}")

    # The same command line without the shard, into a folder of its own.
    single = [local_path(word, folders) for word in words]
    at = single.index("--shard")
    del single[at:at + 2]
    output = os.path.dirname(single[2])
    reference = os.path.join(work, "single")
    single[2] = os.path.join(reference, os.path.basename(single[2]))
    subprocess.run([zanread] + single, check=True, stderr=subprocess.DEVNULL)
    same_files(output, reference)
    return completions


def main(argv):
    if len(argv) != 5:
        print(f"usage: {argv[0]} DOCS ZANREAD R3DCLIP WORKDIR", file=sys.stderr)
        return 2
    try:
        completions = check(*argv[1:])
    except (CheckFailed, ValueError, yaml.YAMLError) as error:
        print(f"Indexed Job manifest: {error}", file=sys.stderr)
        return 1
    print(f"Indexed Job manifest: {completions} pods wrote each of {CLIP_FRAMES} frames once, "
          "as one export does")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
