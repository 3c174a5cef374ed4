#!/usr/bin/env python3
"""The nets' training pipeline, resumable stage by stage.

    python3 -m training.pipeline --work DIR [--corvane PATH] [--generations G] [options]

Stages (each recorded in DIR/manifest.json when it finishes; a stage that is
recorded is not run again, so an interrupted run resumes where it stopped):

  boot-export   exporttraining over the master games (results as labels)
  boot-train    train the bootstrap nets, pack them with savenets
  genN-selfplay selfplay shards with the best nets so far (eval comments on
                every move), merged in shard order into genN/games.pdn
  genN-export   exporttraining of those games with the result/eval blend
  genN-train    train on all data so far, starting from the best nets' model
  genN-average  with --average, the mean of genN's model and those of the
                generations since the best nets that were not kept (each
                trained from the best nets' model): the generation's
                candidate in place of genN's own nets
  genN-match    match shards of the new nets against the best so far, both
                colours of each opening of --match-openings, at
                --match-depth or --match-time; the
                generation is kept only when it scores above 50% with a
                likelihood of superiority of at least --keep-los
                (--rematch G runs the last generation's match again)

Everything deterministic comes from --seed. Shards run on a local Dask
cluster of the machine's cores, on an existing cluster with --scheduler,
or one after another in this process with --local. The manifest is drawn
as DIR/manifest.png (loss per epoch, Elo per generation). Every file is
written through training.files (a synced temporary renamed into place).
"""

from __future__ import annotations

import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from training import files, shards

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def module_command(name: str) -> List[str]:
    """The command that runs the package's module name (train, average) in a
    child Python; run it with module_environment()."""
    return [sys.executable, "-m", "training." + name]


def module_environment() -> Dict[str, str]:
    """This process's environment with the repository root first on
    PYTHONPATH, so that a child Python imports this package."""
    paths = [ROOT] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(paths))


def elo_estimate(wins: int, draws: int, losses: int) -> Dict[str, float]:
    """Score, Elo with the half-width of its 95% interval, and LOS of match
    shards' summed results: the match tool's own figures for those totals
    (logistic, trinomial variance), which a test holds to the tool's last
    line."""
    n = wins + draws + losses
    if n == 0:
        return {"score": 0.5, "elo": 0.0, "margin": 0.0, "los": 0.5}
    mu = (wins + 0.5 * draws) / n

    def elo(score):
        if score <= 0:
            return -math.inf
        if score >= 1:
            return math.inf
        return -400.0 * math.log10(1.0 / score - 1.0)

    variance = (wins * (1 - mu) ** 2 + draws * (0.5 - mu) ** 2 + losses * mu ** 2) / n
    deviation = math.sqrt(variance / n)
    low, high = elo(mu - 1.959964 * deviation), elo(mu + 1.959964 * deviation)
    margin = (high - low) / 2 if math.isfinite(low) and math.isfinite(high) else math.inf
    los = 0.5 * (1 + math.erf((wins - losses) / math.sqrt(2.0 * (wins + losses)))) if wins + losses else 0.5
    return {"score": mu, "elo": elo(mu), "margin": margin, "los": los}


RATES = re.compile(r"\s+[0-9.]+ (?:games|positions)/s")


def same_games(summaries: Sequence[str], recorded: Optional[Sequence[str]]) -> bool:
    """Whether selfplay shards' last lines say what the recorded ones say,
    the speeds aside: the counts of games, results and positions."""
    if recorded is None or len(summaries) != len(recorded):
        return False
    return all(RATES.sub("", a) == RATES.sub("", b) for a, b in zip(summaries, recorded))


class Pipeline:
    def __init__(self, args: argparse.Namespace) -> None:
        self.args = args
        self.work = os.path.abspath(args.work)
        self.corvane = os.path.abspath(args.corvane)
        self.manifest_path = os.path.join(self.work, "manifest.json")
        os.makedirs(self.work, exist_ok=True)
        if os.path.exists(self.manifest_path):
            with open(self.manifest_path) as f:
                self.manifest = json.load(f)
        else:
            self.manifest = {"seed": args.seed, "stages": {}, "generations": [], "best": None}

    # -- bookkeeping -------------------------------------------------------

    def save(self) -> None:
        files.write_json(self.manifest_path, self.manifest, indent=1, sort_keys=True)
        try:
            draw_manifest(self.manifest, os.path.join(self.work, "manifest.png"))
        except Exception as error:  # a picture must never stop the pipeline
            log("could not draw the manifest: %s" % error)

    def stage(self, name: str, run: Callable[[], Dict[str, Any]]) -> Dict[str, Any]:
        done = self.manifest["stages"].get(name)
        if done is not None:
            log("%s: done before, skipped" % name)
            return done
        log("%s: running" % name)
        began = time.time()
        record = run()
        record["seconds"] = round(time.time() - began, 1)
        self.manifest["stages"][name] = record
        self.save()
        log("%s: finished in %.0f s" % (name, record["seconds"]))
        return record

    def path(self, *parts: str) -> str:
        return os.path.join(self.work, *parts)

    def tool(self, words: List[str], cwd: str, allow_failure: bool = False) -> str:
        done = subprocess.run([self.corvane] + words, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0 and not allow_failure:
            raise RuntimeError("corvane %s failed in %s:\n%s" % (" ".join(words), cwd, done.stdout[-3000:]))
        return done.stdout

    # -- stages -------------------------------------------------------------

    def export(self, folder: str, games: List[str], result_weight: float) -> Dict[str, Any]:
        """exporttraining into folder/NN. Written into a fresh folder and
        renamed, so a half-written export never looks finished. Games with an
        illegal move are skipped (the tool then exits 1 but writes the rest);
        no positions at all is a failure."""
        tmp = folder + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        output = self.tool(["exporttraining", "--result-weight", str(result_weight)] + games, tmp,
                           allow_failure=True)
        if not os.path.isdir(os.path.join(tmp, "NN")) or " 0 positions" in output.splitlines()[0]:
            raise RuntimeError("exporttraining wrote no positions:\n" + output)
        shutil.rmtree(folder, ignore_errors=True)
        os.replace(tmp, folder)
        return {"games": games, "result_weight": result_weight, "output": output.strip().splitlines()}

    def train(self, folder: str, data: List[str], epochs: int, init: Optional[str]) -> Dict[str, Any]:
        tmp = folder + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        command = module_command("train") + ["--data"] + data + [
            "--out", tmp, "--epochs", str(epochs), "--seed", str(self.args.seed),
            "--int8-grid", str(self.args.int8_grid), "--report", os.path.join(tmp, "report.json")]
        if init:
            command += ["--init", init]
        command += ["--qat-epochs", str(self.args.qat_epochs)]
        os.makedirs(tmp)
        subprocess.run(command, check=True, env=module_environment())
        record = self.pack(tmp, folder)
        with open(os.path.join(folder, "report.json")) as f:
            record["training"] = json.load(f)
        if self.args.compare_games and os.path.isfile(self.args.compare_games):
            from training import compare
            record["integer_vs_float"] = compare.compare(self.corvane, folder, [os.path.abspath(
                self.args.compare_games)], 10000)
            log("integer nets against the float model over %d positions: mean %.3f, largest %.3f score units "
                "(float without the engine's grids: mean %.3f)" % (
                    record["integer_vs_float"]["positions"],
                    record["integer_vs_float"]["quantised_mean_abs_score_diff"],
                    record["integer_vs_float"]["quantised_max_abs_score_diff"],
                    record["integer_vs_float"]["float_mean_abs_score_diff"]))
        return record

    def run_shards(self, shards_to_run: List[shards.Shard], keep: Optional[str] = None) -> List[shards.ShardResult]:
        """Runs the shards; with keep (a folder), each finished shard's result
        is written there as it finishes, and shards found there from an
        earlier, interrupted run are not run again."""
        if keep is None:
            return shards.run_shards(shards_to_run, scheduler=self.args.scheduler, local=self.args.local,
                                     workers=self.args.workers)
        os.makedirs(keep, exist_ok=True)

        def kept(index):
            return os.path.join(keep, "%03d.json" % index)

        def save(index, result):
            files.write_json(kept(index), result)

        results = [None] * len(shards_to_run)
        todo = []
        for index in range(len(shards_to_run)):
            if os.path.isfile(kept(index)):
                with open(kept(index)) as f:
                    results[index] = json.load(f)
            else:
                todo.append(index)
        if len(todo) < len(shards_to_run):
            log("%d of %d shards finished before, kept" % (len(shards_to_run) - len(todo), len(shards_to_run)))
        if todo:
            fresh = shards.run_shards([shards_to_run[i] for i in todo], scheduler=self.args.scheduler,
                                      local=self.args.local, workers=self.args.workers,
                                      on_result=lambda k, result: save(todo[k], result))
            for k, result in zip(todo, fresh):
                results[k] = result
        return results

    def selfplay(self, g: int, best_nets: str) -> Dict[str, Any]:
        a = self.args
        plan = {"nets": best_nets, "seed": a.seed * 100000 + g * 1000, "shards": a.shards,
                "games_per_shard": max(1, self.generation_games(g) // a.shards), "depth": a.depth,
                "openings": ["--three-ply", "--book-plies", str(a.book_plies), "--random-plies"] + [
                    str(p) for p in a.random_plies],
                "games": "gen%d/games.pdn" % g}
        return {**plan, "shard_summaries": self.play(plan)}

    def play(self, plan: Dict[str, Any]) -> List[str]:
        """Plays the selfplay shards a plan (a selfplay stage's record) names,
        merges them in shard order into its games file and returns each
        shard's last output line."""
        with open(self.path(plan["nets"]), "rb") as f:
            nets = f.read()
        shards_to_run = shards.selfplay_shards(self.corvane, nets, plan["seed"], plan["shards"],
                                               plan["games_per_shard"], plan["depth"], plan["openings"])
        games = self.path(plan["games"])
        folder = os.path.dirname(games)
        results = self.run_shards(shards_to_run, keep=os.path.join(folder, "shards"))
        os.makedirs(folder, exist_ok=True)
        files.write_text(games, shards.merge_pdn(results))
        shutil.rmtree(os.path.join(folder, "shards"), ignore_errors=True)
        return [r["output"].strip().splitlines()[-1] for r in results]

    def remake_games(self, k: int) -> bool:
        """Plays a finished generation's selfplay again from its record (the
        same nets, seeds and settings, so the same games at a fixed depth)
        when neither its games nor its positions are on this machine. Returns
        whether the games are here now."""
        record = self.manifest["stages"].get("gen%d-selfplay" % k)
        if record is None or not os.path.isfile(self.path(record["nets"])):
            return False
        log("gen%d: its games are not here, playing them again from the seeds" % k)
        began = time.time()
        same = same_games(self.play(record), record.get("shard_summaries"))
        log("gen%d: %d shards played again in %.0f s; %s" % (
            k, record["shards"], time.time() - began,
            "every shard's counts of games, results and positions are the recorded ones" if same else
            "the shards' counts differ from the record (another build plays other games)"))
        return True

    def pack(self, tmp: str, folder: str) -> Dict[str, Any]:
        """Packs the text nets a trainer wrote into tmp (NN/, for loadNets),
        puts tmp in folder's place and returns the record of its nets and
        float model."""
        self.tool(["savenets", "nets.cvn"], tmp)
        shutil.rmtree(folder, ignore_errors=True)
        os.replace(tmp, folder)
        return {"nets": os.path.relpath(os.path.join(folder, "nets.cvn"), self.work),
                "model": os.path.relpath(os.path.join(folder, "model.pt"), self.work)}

    def average(self, folder: str, models: List[str]) -> Dict[str, Any]:
        tmp = folder + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        subprocess.run(module_command("average") + ["--out", tmp, "--int8-grid", str(self.args.int8_grid)] +
                       [self.path(m) for m in models], check=True, env=module_environment())
        return {**self.pack(tmp, folder), "members": models}

    def average_members(self, g: int, best: Dict[str, Any]) -> List[str]:
        """Models to average for generation g: those of the generations
        matched against the best nets and not kept (each trained from the
        best's model, on its own data), then g's own."""
        earlier = [r["generation"] for r in self.manifest["generations"]
                   if r["against"] == best["name"] and not r["kept"] and r["generation"] < g]
        return [self.manifest["stages"]["gen%d-train" % k]["model"] for k in earlier] + [
            self.manifest["stages"]["gen%d-train" % g]["model"]]

    def match(self, g: int, new_nets: str, best_nets: str) -> Dict[str, Any]:
        a = self.args
        with open(self.path(new_nets), "rb") as f:
            new = f.read()
        with open(self.path(best_nets), "rb") as f:
            old = f.read()
        limit = (["--time", str(a.match_time)] if a.match_time else ["--depth", str(a.match_depth)]) + (
            ["--games", str(a.match_games)] if a.match_games else [])
        openings = None
        if a.match_openings:
            with open(a.match_openings, "rb") as f:
                openings = f.read()
        shards_to_run = shards.match_shards(self.corvane, new, old, a.shards, limit, openings=openings)
        results = self.run_shards(shards_to_run)
        wins, draws, losses = shards.match_score(results)
        estimate = elo_estimate(wins, draws, losses)
        kept = estimate["score"] > 0.5 and estimate["los"] >= a.keep_los
        files.write_text(self.path("gen%d" % g, "match.pdn"), shards.merge_pdn(results))
        return {"new": new_nets, "old": best_nets, **({"time": a.match_time} if a.match_time else
                                                      {"depth": a.match_depth}),
                "openings": os.path.relpath(a.match_openings, ROOT) if a.match_openings else "3-ply",
                "wins": wins, "draws": draws, "losses": losses, **estimate, "kept": kept}

    def generation_games(self, g: int) -> int:
        """Selfplay games of generation g: --games for the first generation
        of this run, each later one --growth times larger."""
        a = self.args
        return int(round(a.games * a.growth ** (g - self.manifest.get("first_generation", 1))))

    def replay_data(self, g: int) -> List[str]:
        """The data generation g trains on: the master games, then the last
        --replay generations' positions up to g. A generation whose data is
        not on this machine (a run resumed on a new machine: the data is
        not kept in the repository) is made again from its record (see
        remake_games); with --no-remake, or without the nets it was played
        with, it is left out and named in the log."""
        data = [self.path("boot", "data", "NN")]
        missing = []
        for k in range(max(self.manifest.get("first_generation", 1), g - self.args.replay + 1), g + 1):
            folder = self.labelled_data(k)
            games = self.path("gen%d" % k, "games.pdn")
            if not os.path.isdir(folder) and not os.path.isfile(games) and self.args.remake:
                if self.remake_games(k):
                    folder = self.labelled_data(k)
            if not os.path.isdir(folder) and os.path.isfile(games):
                log("gen%d: its positions are not here, exporting its games again" % k)
                self.export(folder, [games], self.args.result_weight)
            folder = os.path.join(folder, "NN")
            (data if os.path.isdir(folder) else missing).append(folder)
        if missing:
            log("not on this machine, left out of the replay window: %s" % " ".join(missing))
        return data

    def labelled_data(self, k: int) -> str:
        """Generation k's exported positions with labels of this run's
        --result-weight. An export made with another weight is left as it
        was (what earlier trainings used stays on record) and the games are
        exported again beside it, in data-rW, once."""
        weight = self.args.result_weight
        done = self.manifest["stages"].get("gen%d-export" % k)
        if done is None or done["result_weight"] == weight:
            return self.path("gen%d" % k, "data")
        folder = self.path("gen%d" % k, "data-r%g" % weight)
        name = "gen%d-export-r%g" % (k, weight)
        games = self.path("gen%d" % k, "games.pdn")
        if name in self.manifest["stages"] and not os.path.isdir(folder):
            del self.manifest["stages"][name]
        if name in self.manifest["stages"] or os.path.isfile(games):
            self.stage(name, lambda: self.export(folder, [games], weight))
        return folder

    def forget_unfinished(self, g: int, outputs: Sequence[Tuple[str, str]]) -> None:
        """A stage of generation g counts as done only while the files it
        made are here: after a resume on a new machine, the selfplay games
        and the export of an unfinished generation are made again (with the
        same seeds, so the same games)."""
        if any(r["generation"] == g for r in self.manifest["generations"]):
            return
        for name, path in outputs:
            if name in self.manifest["stages"] and not os.path.exists(path):
                log("%s: its files are not here, running it again" % name)
                del self.manifest["stages"][name]

    def start_from(self, folder: str) -> None:
        """A new run that goes on from installed nets (folder holds
        Nets24.cvn and the MANIFEST.json of the run that made them): those
        nets are the best so far, their run's generations are kept as
        history, and this run's first generation follows the last of them."""
        with open(os.path.join(folder, "MANIFEST.json")) as f:
            earlier = json.load(f)
        os.makedirs(self.path("start"), exist_ok=True)
        files.copy_file(os.path.join(folder, "Nets24.cvn"), self.path("start", "nets.cvn"))
        name = earlier["best"]["name"]
        model = earlier["best"].get("model")
        self.manifest["history"] = earlier.get("history", []) + earlier["generations"]
        self.manifest["first_generation"] = max([r["generation"] for r in self.manifest["history"]] + [0]) + 1
        self.manifest["best"] = {"name": name, "nets": "start/nets.cvn",
                                 "model": model if model and os.path.isfile(self.path(model)) else None}
        self.save()
        log("starting from %s (%s), first generation %d" % (name, folder, self.manifest["first_generation"]))

    def forget_match(self, g: int) -> Optional[str]:
        """Makes generation g's match run again (with this run's match
        settings), and its keep decision with it. Only for the last
        generation matched, when it was not kept and the next one has not
        trained: nothing after it can depend on its result. Returns an error
        text, or None."""
        results = self.manifest["generations"]
        if not results or results[-1]["generation"] != g:
            return "generation %d is not the last generation matched" % g
        if results[-1]["kept"]:
            return "generation %d was kept" % g
        if "gen%d-train" % (g + 1) in self.manifest["stages"]:
            return "generation %d has trained already" % (g + 1)
        results.pop()
        del self.manifest["stages"]["gen%d-match" % g]
        self.save()
        log("gen%d-match: forgotten, to run again" % g)
        return None

    def run(self) -> int:
        a = self.args
        if a.rematch is not None:
            error = self.forget_match(a.rematch)
            if error:
                log("pipeline.py: can't match generation %d again: %s" % (a.rematch, error))
                return 1
        boot_games = [os.path.abspath(p) for p in a.boot_games]
        self.forget_unfinished(0, [("boot-export", self.path("boot", "data"))])
        self.stage("boot-export", lambda: self.export(self.path("boot", "data"), boot_games, 1.0))
        if self.manifest["best"] is None and a.start_from:
            self.start_from(a.start_from)
        if self.manifest["best"] is None:
            boot = self.stage("boot-train", lambda: self.train(
                self.path("boot", "out"), [self.path("boot", "data", "NN")], a.boot_epochs, None))
            self.manifest["best"] = {"name": "boot", "nets": boot["nets"], "model": boot["model"]}
            self.save()
        first = self.manifest.setdefault("first_generation", 1)
        for g in range(first, first + a.generations):
            best = self.manifest["best"]
            self.forget_unfinished(g, [("gen%d-selfplay" % g, self.path("gen%d" % g, "games.pdn")),
                                       ("gen%d-export" % g, self.path("gen%d" % g, "data"))])
            self.stage("gen%d-selfplay" % g, lambda: self.selfplay(g, best["nets"]))
            self.stage("gen%d-export" % g, lambda: self.export(
                self.path("gen%d" % g, "data"), [self.path("gen%d" % g, "games.pdn")], a.result_weight))
            # Without a float model to go on from, a longer training from scratch.
            init = self.path(best["model"]) if best.get("model") else None
            trained = self.stage("gen%d-train" % g, lambda: self.train(
                self.path("gen%d" % g, "out"), self.replay_data(g), a.gen_epochs if init else a.boot_epochs, init))
            # A generation matched before keeps the candidate it was matched with.
            stages = self.manifest["stages"]
            members = self.average_members(g, best) if a.average and init and "gen%d-match" % g not in stages else []
            candidate = trained
            if "gen%d-average" % g in stages or len(members) > 1:
                candidate = self.stage("gen%d-average" % g, lambda: self.average(
                    self.path("gen%d" % g, "average"), members))
            result = self.stage("gen%d-match" % g, lambda: self.match(g, candidate["nets"], best["nets"]))
            if not any(r["generation"] == g for r in self.manifest["generations"]):
                self.manifest["generations"].append({"generation": g, "against": best["name"], **result})
                if result["kept"]:
                    self.manifest["best"] = {"name": "gen%d" % g, "nets": candidate["nets"],
                                             "model": candidate["model"]}
                self.save()
            against = next(r["against"] for r in self.manifest["generations"] if r["generation"] == g)
            log("generation %d against %s: +%d =%d -%d  score %.1f%%  Elo %+.1f +- %.1f  LOS %.1f%%  %s" % (
                g, against, result["wins"], result["draws"], result["losses"], 100 * result["score"],
                result["elo"], result["margin"], 100 * result["los"], "kept" if result["kept"] else "not kept"))
        log("best nets: %s (%s)" % (self.manifest["best"]["name"], self.path(self.manifest["best"]["nets"])))
        if a.install:
            self.install(os.path.join(ROOT, "resources", "nets"))
        return 0

    def install(self, folder: str) -> None:
        """Makes the best nets the program's built-in nets: the image, the
        manifest and its picture go beside each other in folder, each written
        to a temporary name and renamed, so an interrupted install never
        leaves a half-written image."""
        os.makedirs(folder, exist_ok=True)
        copies = [(self.path(self.manifest["best"]["nets"]), "Nets24.cvn"),
                  (self.manifest_path, "MANIFEST.json"), (self.path("manifest.png"), "manifest.png")]
        for source, name in copies:
            target = os.path.join(folder, name)
            files.copy_file(source, target)
        log("installed %s as %s" % (self.manifest["best"]["name"], os.path.join(folder, "Nets24.cvn")))


def draw_manifest(manifest: Dict[str, Any], path: str) -> None:
    """Training and validation loss per epoch of every training stage, and
    each generation's Elo with its interval."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    stages = [(name, record) for name, record in sorted(manifest["stages"].items(),
                                                      key=lambda item: _stage_order(item[0]))
              if "training" in record]
    fig, (loss_ax, elo_ax) = plt.subplots(1, 2, figsize=(13, 5))
    # One colour per net across all stages, so the legend stays short and a
    # net's curve is easy to follow from stage to stage; each stage is named
    # at the top of its own band.
    colours = {}
    offset = 0
    for name, record in stages:
        start = offset
        for net in record["training"]["nets"]:
            epochs = net["epochs"]
            if not epochs:
                continue
            first = net["net"] not in colours
            colour = colours.setdefault(net["net"], "C%d" % (len(colours) % 10))
            xs = [offset + e["epoch"] for e in epochs]
            loss_ax.plot(xs, [e["train_loss"] for e in epochs], color=colour,
                         label=net["net"] if first else None)
            loss_ax.plot(xs, [e["val_loss"] for e in epochs], linestyle="--", color=colour)
        offset += record["training"]["epochs"]
        loss_ax.axvline(offset + 0.5, color="grey", linewidth=0.5)
        loss_ax.text((start + offset) / 2 + 0.5, 1.0, name.replace("-train", ""), fontsize=7, ha="center",
                     va="bottom", transform=loss_ax.get_xaxis_transform())
    loss_ax.set_title("loss per epoch (solid: training, dashed: validation)", pad=14)
    loss_ax.set_xlabel("epoch (stages one after another)")
    loss_ax.set_ylabel("cross-entropy")
    if colours:
        loss_ax.legend(fontsize=7)
    gens = manifest.get("generations", [])
    if gens:
        xs = [g["generation"] for g in gens]
        ys = [g["elo"] if math.isfinite(g["elo"]) else 0 for g in gens]
        errs = [g["margin"] if math.isfinite(g["margin"]) else 0 for g in gens]
        colours = ["tab:green" if g["kept"] else "tab:red" for g in gens]
        elo_ax.errorbar(xs, ys, yerr=errs, fmt="none", ecolor="grey", capsize=4)
        elo_ax.scatter(xs, ys, c=colours, zorder=3)
        elo_ax.axhline(0, color="black", linewidth=0.5)
        elo_ax.set_xticks(xs)
    elo_ax.set_title("Elo of each generation against the best before it (green: kept)")
    elo_ax.set_xlabel("generation")
    elo_ax.set_ylabel("Elo, 95% interval")
    fig.tight_layout()
    try:
        files.write_file(path, lambda out: fig.savefig(out, format="png", dpi=90), binary=True)
    finally:
        plt.close(fig)


def _stage_order(name: str) -> tuple:
    if name.startswith("boot"):
        return (0, 0, name)
    number = name[3:].split("-")[0]
    return (1, int(number) if number.isdigit() else 0, name)


def log(text: str) -> None:
    print("[%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Train the nets: bootstrap, then selfplay generations.")
    parser.add_argument("--work", required=True, help="folder for every stage's files and the manifest")
    parser.add_argument("--corvane", default=os.path.join(ROOT, "build", "corvane"))
    parser.add_argument("--boot-games", nargs="+",
                        default=[os.path.join(ROOT, "..", "shared", "data", "pdn", "OCA_2.0.pdn")])
    parser.add_argument("--generations", type=int, default=2, help="generations in this run (a resumed run skips those done)")
    parser.add_argument("--games", type=int, default=30000, help="selfplay games of the run's first generation")
    parser.add_argument("--growth", type=float, default=1.25, help="each generation's games over the last's")
    parser.add_argument("--shards", type=int, default=16)
    parser.add_argument("--depth", type=int, default=10, help="selfplay search depth")
    parser.add_argument("--book-plies", type=int, default=6,
                        help="selfplay openings: a 3-ply opening, up to this many book plies, then random plies")
    parser.add_argument("--random-plies", type=int, nargs=2, default=[1, 3], metavar=("A", "B"))
    parser.add_argument("--replay", type=int, default=3, help="generations of selfplay positions trained on")
    parser.add_argument("--no-remake", dest="remake", action="store_false",
                        help="leave a finished generation whose games and positions are not on this machine out "
                             "of the replay window, in place of playing its games again from its seeds")
    parser.add_argument("--start-from", help="folder of installed nets and their MANIFEST.json to go on from "
                                             "(a new run only; without it the run starts with bootstrap nets)")
    parser.add_argument("--match-depth", type=int, default=10)
    parser.add_argument("--match-time", type=float, default=0,
                        help="seconds a move for the match in place of --match-depth (0: the depth)")
    parser.add_argument("--average", action="store_true",
                        help="match, in place of a generation's own nets, the mean of the models trained from the "
                             "best nets' model since they became the best")
    parser.add_argument("--match-games", type=int, default=0, help="games per match (0: every opening twice)")
    parser.add_argument("--match-openings", default=os.path.join(HERE, "match_openings.fen"),
                        help="openings of the generation matches, one FEN a line ('' for the 216 3-ply openings)")
    parser.add_argument("--keep-los", type=float, default=0.95)
    parser.add_argument("--rematch", type=int, metavar="G",
                        help="match generation G again, with this run's match settings (the last generation "
                             "matched, when it was not kept), then go on")
    parser.add_argument("--boot-epochs", type=int, default=8)
    parser.add_argument("--gen-epochs", type=int, default=5)
    parser.add_argument("--result-weight", type=float, default=0.2,
                        help="weight of the game's result in the labels, the rest is the search's score")
    parser.add_argument("--int8-grid", type=int, choices=(16, 64), default=16,
                        help="the 8-bit layer's weights per unit (64: the fine grid)")
    parser.add_argument("--qat-epochs", type=int, default=0,
                        help="last epochs of each training on the engine's grids (by default none: the nets "
                             "are rounded to the grids when written)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--compare-games", default=os.path.join(ROOT, "..", "shared", "data", "pdn",
                                                                "checkerboard_tinsley.pdn"),
                        help="games whose positions measure the integer nets against the float model")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, help="local cluster size (default: the machine's cores)")
    parser.add_argument("--local", action="store_true", help="run shards in this process, without Dask")
    parser.add_argument("--install", action="store_true",
                        help="copy the best nets and the manifest to resources/nets (the built-in nets)")
    args = parser.parse_args(argv)
    if not os.access(args.corvane, os.X_OK):
        print("pipeline.py: no corvane executable at %s (build it first)" % args.corvane)
        return 1
    for path in args.boot_games + ([args.match_openings] if args.match_openings else []):
        if not os.path.isfile(path):
            print("pipeline.py: can't read %s" % path)
            return 1
    if (args.generations < 0 or args.games < 1 or args.growth < 1 or args.replay < 1 or
            args.qat_epochs < 0 or not 0 <= args.result_weight <= 1 or not 0 <= args.match_time <= 60):
        print("pipeline.py: --generations and --qat-epochs must be >= 0, --games and --replay >= 1, --growth >= 1, "
              "--result-weight in 0..1, --match-time in 0..60")
        return 1
    try:
        return Pipeline(args).run()
    except shards.ShardError as error:  # a shard failed or the scheduler is out of reach
        print("pipeline.py: %s" % error, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
