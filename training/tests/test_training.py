"""The trainer, the float-to-integer agreement and the shard runner, run
against the real program. CORVANE names the executable (the test command
sets it); the data are games the program plays in the test."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import torch

from training import compare, shards, train

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DRIVER = os.path.join(ROOT, "training", "analyse.py")
CORVANE = os.environ.get("CORVANE", os.path.join(ROOT, "build", "corvane"))


def package_environment(**extra):
    """The environment for a child Python that runs one of the package's
    files by its path: the repository root on PYTHONPATH."""
    return dict(os.environ, PYTHONPATH=ROOT, **extra)


def tool_environment(**extra):
    """The environment for the tool that starts the driver itself: without
    PYTHONPATH, which the tool must set for the driver."""
    environment = dict(os.environ, **extra)
    environment.pop("PYTHONPATH", None)
    return environment


def corvane(words, cwd):
    done = subprocess.run([CORVANE] + words, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def quiet_train(words, main=train.main):
    """train.main (or another tool's main) with its progress lines kept out
    of the test output."""
    with open(os.devnull, "w") as sink:
        saved = sys.stdout
        sys.stdout = sink
        try:
            return main(words)
        finally:
            sys.stdout = saved


class TinyTrainingRun(unittest.TestCase):
    """A few hundred records from games the program plays here, trained for
    two epochs: enough to check every path, not to play well."""

    options = []  # further trainer options of a variant

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="corvane-trainer-")
        code, out = corvane(["selfplay", "games.pdn", "--games", "6", "--depth", "2", "--seed", "11"], cls.folder)
        assert code == 0, out
        cls.games = os.path.join(cls.folder, "games.pdn")
        cls.data = os.path.join(cls.folder, "data")
        os.makedirs(cls.data)
        code, out = corvane(["exporttraining", cls.games], cls.data)
        assert code == 0, out
        cls.nn = os.path.join(cls.data, "NN")
        cls.out = os.path.join(cls.folder, "out")
        cls.status = quiet_train(["--data", cls.nn, "--out", cls.out, "--epochs", "2", "--batch", "64",
                                  "--seed", "3", "--threads", "1"] + cls.options)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)


class TrainerOnATinyDataSet(TinyTrainingRun):
    def test_records_are_a_few_hundred(self):
        sizes = sum(os.path.getsize(os.path.join(self.nn, g + "Data.dat")) for g in train.D.GROUPS)
        self.assertGreater(sizes // 121, 200)

    def test_text_nets_load_and_savenets_packs_them(self):
        self.assertEqual(self.status, 0)
        code, out = corvane(["savenets", "packed.cvn"], self.out)
        self.assertEqual(code, 0, out)
        self.assertIn("saved 9 nets", out)
        self.assertEqual(os.path.getsize(os.path.join(self.out, "packed.cvn")), 278454)
        # The packed file plays: the match tool loads all nine nets from it.
        code, out = corvane(["match", "packed.cvn", "builtin", "--games", "2", "--depth", "2"], self.out)
        self.assertEqual(code, 0, out)

    def test_float_model_agrees_with_the_engine_integer_output(self):
        result = compare.compare(CORVANE, self.out, [self.games], 10000)
        self.assertGreater(result["positions"], 100)
        self.assertIn("0 different from a full recompute", result["netcheck"][0])
        # On the engine's grids the model differs only by the rounding of
        # the White-to-move nets' negation: 1 output unit, 1/3 score unit.
        self.assertLess(result["quantised_max_abs_score_diff"], 0.34)
        self.assertLess(result["quantised_mean_abs_score_diff"], 0.34)


class FineGridTrainer(TrainerOnATinyDataSet):
    """The same, with the 8-bit layer's weights on the fine grid: the engine
    must compute exactly what the model does on that grid too."""

    options = ["--int8-grid", "64"]

    def test_the_packed_file_says_fine_grid(self):
        with open(os.path.join(self.out, "NN", "CheckersPerspective.txt")) as f:
            self.assertIn("int8_grid 64", f.read())
        code, out = corvane(["savenets", "fine.cvn"], self.out)
        self.assertEqual(code, 0, out)
        with open(os.path.join(self.out, "fine.cvn"), "rb") as f:
            image = f.read()
        at = 61402  # after net 0: 8 bytes, then four layers of counts and values
        self.assertEqual(image[at:at + 4], b"PRSP")
        self.assertEqual(int.from_bytes(image[at + 4:at + 8], "little"), 5)      # version
        self.assertEqual(int.from_bytes(image[at + 32:at + 36], "little"), 3)    # flags: 8-bit, fine
        # Some layer-1 weights use the fine grid's extra steps (not all
        # multiples of 16), else the test would not tell the grids apart.
        weights = torch.load(os.path.join(self.out, "model.pt"))["noking"]["heads.0.l1.weight"]
        steps = torch.round(weights * 64)
        self.assertTrue(bool((steps % 4 != 0).any()))


class AWidenedGroup(unittest.TestCase):
    def test_a_widened_group_computes_what_the_narrow_one_did(self):
        from training import data
        from training import model
        torch.manual_seed(5)
        narrow = model.PerspectiveGroup(8, 4, heads=2)
        for p in narrow.parameters():
            torch.nn.init.uniform_(p, -0.6, 0.6)
        narrow.clamp_()
        wide = model.PerspectiveGroup(16, 4, heads=2)
        wide.load_narrower(narrow.state_dict())
        pieces = torch.randint(0, data.TABLE_FEATURES, (200, 12))
        pieces[:, 9:] = data.PAD
        heads = torch.randint(0, 2, (200,))
        for qat in (False, True):
            self.assertTrue(torch.allclose(narrow(pieces, heads, qat), wide(pieces, heads, qat), atol=1e-5), qat)
        # The new columns are live: the table's new outputs are not zero.
        self.assertGreater(float(wide.table.rows.weight[:, 8:].abs().sum()), 0.0)
        with self.assertRaises(ValueError):
            model.PerspectiveGroup(4, 4, heads=2).load_narrower(narrow.state_dict())


class TrainerWidensAGroup(TinyTrainingRun):
    """--init from nets whose end group is narrower than the configuration
    asks for: the group grows; a narrower one is refused."""

    def test_the_trainer_widens_from_init_and_refuses_to_shrink(self):
        init = os.path.join(self.out, "model.pt")
        for end, expected in ((256, 0), (64, 1)):
            config = os.path.join(self.folder, "end%d.txt" % end)
            with open(config, "w") as f:
                f.write("noking 256 mid 256 end %d hidden 16\n" % end)
            out = os.path.join(self.folder, "wide%d" % end)
            status = quiet_train(["--data", self.nn, "--out", out, "--epochs", "1", "--batch", "64", "--threads",
                                  "1", "--config", config, "--init", init])
            self.assertEqual(status, expected, end)
        code, text = corvane(["savenets", "wide.cvn"], os.path.join(self.folder, "wide256"))
        self.assertEqual(code, 0, text)
        # Other hidden sizes and a missing model are refused too.
        config = os.path.join(self.folder, "hidden8.txt")
        with open(config, "w") as f:
            f.write("hidden 8\n")
        for words in (["--config", config, "--init", init], ["--init", init + ".missing"]):
            status = quiet_train(["--data", self.nn, "--out", os.path.join(self.folder, "refused"), "--epochs", "1",
                                  "--threads", "1"] + words)
            self.assertEqual(status, 1, words)
            self.assertFalse(os.path.exists(os.path.join(self.folder, "refused")), words)


class AveragedModels(TinyTrainingRun):
    """average.py over the tiny run's model and a fine-tune of it."""

    def test_the_mean_of_two_trainings_is_written_as_nets(self):
        from training import average
        first = os.path.join(self.out, "model.pt")
        tuned = os.path.join(self.folder, "tuned")
        self.assertEqual(quiet_train(["--data", self.nn, "--out", tuned, "--epochs", "1", "--batch", "64",
                                      "--seed", "4", "--threads", "1", "--init", first]), 0)
        second = os.path.join(tuned, "model.pt")
        mean_folder = os.path.join(self.folder, "mean")
        self.assertEqual(quiet_train(["--out", mean_folder, first, second], average.main), 0)
        a, b, mean = (torch.load(p) for p in (first, second, os.path.join(mean_folder, "model.pt")))
        differ = 0
        for key in a:
            for name, value in a[key].items():
                if value.is_floating_point():
                    differ += not torch.equal(value, b[key][name])
                    self.assertTrue(torch.allclose(mean[key][name], (value + b[key][name]) / 2, atol=1e-6), name)
        self.assertGreater(differ, 0)
        code, text = corvane(["savenets", "mean.cvn"], mean_folder)
        self.assertEqual(code, 0, text)
        # A model averaged with itself is written as the trainer wrote it.
        same = os.path.join(self.folder, "same")
        self.assertEqual(quiet_train(["--out", same, first, first], average.main), 0)
        for name in sorted(os.listdir(os.path.join(self.out, "NN"))):
            with open(os.path.join(self.out, "NN", name), "rb") as f, open(os.path.join(same, "NN", name), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)

    def test_a_failed_write_leaves_the_earlier_nets_whole(self):
        from training import average, textnets
        first = os.path.join(self.out, "model.pt")
        folder = os.path.join(self.folder, "rewritten")
        self.assertEqual(quiet_train(["--out", folder, first, first], average.main), 0)
        nn = os.path.join(folder, "NN")

        def snapshot():
            files = {}
            for name in sorted(os.listdir(nn)):
                with open(os.path.join(nn, name), "rb") as f:
                    files[name] = f.read()
            return files
        before = snapshot()
        written = []
        real = textnets._write_values

        def disk_fills(out, values):  # the disk fills while the first weights file is written
            written.append(1)
            if len(written) > 4:
                raise OSError(28, "No space left on device")
            real(out, values)
        textnets._write_values = disk_fills
        try:
            # The fine grid writes other weights, so a half-written folder would differ.
            code = quiet_train(["--out", folder, "--int8-grid", "64", first, first], average.main)
        finally:
            textnets._write_values = real
        self.assertEqual(code, 1)
        self.assertGreater(len(written), 4)
        self.assertEqual(snapshot(), before)
        self.assertEqual(sorted(os.listdir(folder)), ["NN", "model.pt"])
        # Written again in full, the new nets take the old ones' place.
        self.assertEqual(quiet_train(["--out", folder, "--int8-grid", "64", first, first], average.main), 0)
        self.assertNotEqual(snapshot(), before)
        self.assertEqual(sorted(os.listdir(folder)), ["NN", "model.pt"])

    def test_models_that_cannot_be_averaged_are_refused(self):
        from training import average
        first = os.path.join(self.out, "model.pt")
        narrow = os.path.join(self.folder, "narrow.pt")
        torch.save({k: m.state_dict() for k, m in train.build_models((256, 256, 64), (16, 16, 16)).items()}, narrow)
        text = os.path.join(self.folder, "notes.pt")
        with open(text, "w") as f:
            f.write("not a model\n")
        refused = os.path.join(self.folder, "refused")
        for models in ([first, narrow], [first, first + ".missing"], [text, first]):
            self.assertEqual(quiet_train(["--out", refused] + models, average.main), 1, models)
            self.assertFalse(os.path.exists(refused), models)


class PipelineAveragesSinceTheBest(TinyTrainingRun):
    """With --average a generation's candidate is the mean of its model and
    those of the generations since the best that were not kept; a resumed
    run leaves a generation matched before as it was."""

    def test_the_candidate_matched_and_kept_is_the_mean(self):
        import json
        from training import pipeline
        code, text = corvane(["savenets", "nets.cvn"], self.out)
        self.assertEqual(code, 0, text)
        for average, new in ((False, "gen12/out/nets.cvn"), (True, "gen12/average/nets.cvn")):
            work = tempfile.mkdtemp(prefix="corvane-average-")
            try:
                for g in (9, 10, 11, 12):
                    shutil.copytree(self.out, os.path.join(work, "gen%d" % g, "out"))
                for folder in ("boot/data", "gen12/data"):
                    os.makedirs(os.path.join(work, folder))
                shutil.copyfile(self.games, os.path.join(work, "gen12", "games.pdn"))

                def trained(g):
                    return {"model": "gen%d/out/model.pt" % g, "nets": "gen%d/out/nets.cvn" % g}

                matched = {"wins": 1, "draws": 0, "losses": 1, "score": 0.5, "elo": 0.0, "margin": 0.0, "los": 0.5,
                           "kept": False}
                stages = {"boot-export": {}, "gen9-train": trained(9), "gen12-selfplay": {},
                          "gen12-export": {"result_weight": 0.2}, "gen12-train": trained(12)}
                for g in (10, 11):  # finished before, not kept
                    stages.update({"gen%d-selfplay" % g: {}, "gen%d-export" % g: {"result_weight": 0.2},
                                   "gen%d-train" % g: trained(g), "gen%d-match" % g: {**trained(g), **matched}})
                manifest = {"seed": 1, "first_generation": 11, "best": {"name": "gen9", **trained(9)},
                            "generations": [{"generation": 9, "against": "gen8", "kept": True}] + [
                                {"generation": g, "against": "gen9", **matched} for g in (10, 11)],
                            "stages": stages}
                with open(os.path.join(work, "manifest.json"), "w") as f:
                    json.dump(manifest, f)
                words = ["--work", work, "--corvane", CORVANE, "--generations", "2", "--local", "--shards", "1",
                         "--match-depth", "1", "--match-games", "2", "--boot-games", self.games]
                self.assertEqual(quiet_train(words + (["--average"] if average else []), pipeline.main), 0)
                with open(os.path.join(work, "manifest.json")) as f:
                    after = json.load(f)
                stages = after["stages"]
                self.assertEqual(stages["gen12-match"]["new"], new, average)
                self.assertEqual([r["generation"] for r in after["generations"]], [9, 10, 11, 12])
                self.assertNotIn("gen11-average", stages)
                if average:
                    self.assertEqual(stages["gen12-average"]["members"],
                                     ["gen%d/out/model.pt" % g for g in (10, 11, 12)])
                    self.assertTrue(os.path.isfile(os.path.join(work, new)))
                else:
                    self.assertNotIn("gen12-average", stages)
                kept = after["generations"][-1]["kept"]
                self.assertEqual(after["best"]["nets"], new if kept else "gen9/out/nets.cvn")
                self.assertEqual(after["best"]["model"], new.replace("nets.cvn", "model.pt") if kept else
                                 "gen9/out/model.pt")
            finally:
                shutil.rmtree(work, ignore_errors=True)


class FineGridFromAConfiguration(unittest.TestCase):
    def test_the_configuration_grid_holds_unless_the_option_overrides_it(self):
        folder = tempfile.mkdtemp(prefix="corvane-config-")
        try:
            code, out = corvane(["selfplay", "games.pdn", "--games", "2", "--depth", "2", "--seed", "5"], folder)
            self.assertEqual(code, 0, out)
            code, out = corvane(["exporttraining", "games.pdn"], folder)
            self.assertEqual(code, 0, out)
            config = os.path.join(folder, "sizes.txt")
            with open(config, "w") as f:
                f.write("noking 256 mid 256 end 128 hidden 16 int8_grid 64\n")
            # The written configuration names the fine grid; the coarse one
            # is its default and goes unnamed.
            for options, fine in (([], True), (["--int8-grid", "16"], False)):
                out_folder = os.path.join(folder, "fine" if fine else "coarse")
                status = quiet_train(["--data", os.path.join(folder, "NN"), "--out", out_folder, "--epochs", "1",
                                      "--threads", "1", "--config", config] + options)
                self.assertEqual(status, 0)
                with open(os.path.join(out_folder, "NN", "CheckersPerspective.txt")) as f:
                    self.assertEqual("int8_grid 64" in f.read(), fine, options)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class TrainerRefusesBadData(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="corvane-baddata-")
        self.nn = os.path.join(self.folder, "NN")
        os.makedirs(self.nn)
        self.out = os.path.join(self.folder, "out")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, records, labels, group="CheckersEarly"):
        with open(os.path.join(self.nn, group + "Data.dat"), "wb") as f:
            f.write(records)
        np.asarray(labels, dtype="<f4").tofile(os.path.join(self.nn, group + "Labels.dat"))

    def record(self):
        r = np.zeros(121, np.uint8)
        r[[60, 61, 4, 120]] = 1  # two Black men, a White man, Black to move
        return r.tobytes()

    def refuse(self, words, why):
        self.assertEqual(quiet_train(words), 1, why)
        self.assertFalse(os.path.exists(self.out), why + ": nothing may be written")

    def test_each_fault_is_refused(self):
        cases = [
            ("data and labels of different lengths", self.record() * 3, [0.5, 0.5]),
            ("a truncated data file", self.record() * 2 + self.record()[:60], [0.5, 0.5, 0.5]),
            ("a NaN label", self.record() * 2, [0.5, float("nan")]),
            ("a label above 1", self.record() * 2, [0.5, 1.5]),
            ("a label below 0", self.record() * 2, [-0.25, 0.5]),
        ]
        for why, records, labels in cases:
            with self.subTest(why):
                self.write(records, labels)
                self.refuse(["--data", self.nn, "--out", self.out, "--epochs", "1"], why)

    def test_missing_and_empty_folders_are_refused(self):
        self.refuse(["--data", os.path.join(self.folder, "nowhere"), "--out", self.out], "a missing folder")
        self.refuse(["--data", self.nn, "--out", self.out], "an empty folder")

    def test_a_missing_configuration_is_refused(self):
        self.write(self.record() * 2, [0.5, 0.5])  # good data: only the configuration is at fault
        self.refuse(["--data", self.nn, "--out", self.out, "--epochs", "1",
                     "--config", os.path.join(self.folder, "nowhere.txt")], "a missing configuration")


class ShardsOnADaskCluster(unittest.TestCase):
    def test_two_worker_cluster_returns_the_same_games_as_a_direct_run(self):
        with open(os.path.join(os.path.dirname(CORVANE), "resources", "zero_nets.cvn"), "rb") as f:
            zero = f.read()
        shards_to_run = shards.selfplay_shards(CORVANE, zero, 5, 3, 2, 2) + \
            shards.match_shards(CORVANE, zero, zero, 2, ["--depth", "2", "--games", "4"])
        direct = shards.run_shards(shards_to_run, local=True)
        finished = []
        clustered = shards.run_shards(shards_to_run, workers=2, on_result=lambda i, r: finished.append((i, r["pdn"])))
        self.assertEqual([r["pdn"] for r in clustered], [r["pdn"] for r in direct])
        self.assertEqual(sorted(finished), [(i, r["pdn"]) for i, r in enumerate(direct)])
        self.assertEqual(shards.merge_pdn(direct).count("[Event"), 3 * 2 + 4)
        self.assertEqual(shards.match_score(direct[3:]), shards.match_score(clustered[3:]))


class EveryWriterWritesThroughASyncedTemporary(unittest.TestCase):
    """training.files: the target is replaced whole or left as it was, and
    no temporary is left either way."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="corvane-files-")
        self.target = os.path.join(self.folder, "out.txt")
        with open(self.target, "w") as f:
            f.write("old")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_complete_write_replaces_the_file(self):
        from training import files
        cases = [  # (write, expected bytes)
            (lambda: files.write_text(self.target, "a\r\nb\n"), b"a\r\nb\n"),
            (lambda: files.write_bytes(self.target, b"\x00\xff"), b"\x00\xff"),
            (lambda: files.write_json(self.target, {"b": 1, "a": [2]}, sort_keys=True), b'{"a": [2], "b": 1}'),
        ]
        for write, expected in cases:
            write()
            with open(self.target, "rb") as f:
                self.assertEqual(f.read(), expected)
            self.assertEqual(os.listdir(self.folder), ["out.txt"])
        source = os.path.join(self.folder, "source")
        with open(source, "wb") as f:
            f.write(b"copied")
        files.copy_file(source, self.target)
        with open(self.target, "rb") as f:
            self.assertEqual(f.read(), b"copied")
        self.assertEqual(sorted(os.listdir(self.folder)), ["out.txt", "source"])

    def test_a_failed_write_leaves_the_old_file_and_no_temporary(self):
        from training import files

        def half_then_fail(out):
            out.write("new and half")
            raise OSError(28, "No space left on device")

        with self.assertRaises(OSError):
            files.write_file(self.target, half_then_fail)
        with self.assertRaises(TypeError):  # text into a byte file
            files.write_bytes(self.target, "not bytes")
        with open(self.target) as f:
            self.assertEqual(f.read(), "old")
        self.assertEqual(os.listdir(self.folder), ["out.txt"])
        with self.assertRaises(FileNotFoundError):  # a folder that is not there
            files.write_text(os.path.join(self.folder, "no", "out.txt"), "x")

    def test_a_link_is_written_through_and_what_is_no_file_is_refused(self):
        from training import files
        link = os.path.join(self.folder, "link")
        os.symlink("out.txt", link)
        files.write_text(link, "through")
        self.assertTrue(os.path.islink(link))
        with open(self.target) as f:
            self.assertEqual(f.read(), "through")
        pipe = os.path.join(self.folder, "pipe")
        os.mkfifo(pipe)
        for refused in (pipe, self.folder):
            with self.assertRaises(OSError) as caught:
                files.write_text(refused, "x")
            self.assertIn("not a regular file", str(caught.exception))
        self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
        self.assertEqual(sorted(os.listdir(self.folder)), ["link", "out.txt", "pipe"])


class PipelineEloIsTheMatchToolsOwn(unittest.TestCase):
    def test_the_estimate_prints_as_the_tools_last_line(self):
        from training import pipeline
        zero = os.path.join(os.path.dirname(CORVANE), "resources", "zero_nets.cvn")
        folder = tempfile.mkdtemp(prefix="corvane-elo-")
        try:
            with open(os.path.join(ROOT, "training", "match_openings.fen")) as f:
                openings = f.read().splitlines()[:12]
            with open(os.path.join(folder, "o.fen"), "w") as f:
                f.write("\n".join(openings) + "\n")
            code, out = corvane(["match", "builtin", zero, "--depth", "2", "--openings", "o.fen",
                                 "--concurrency", "2"], folder)
            self.assertEqual(code, 0, out)
            line = out.strip().splitlines()[-1]
            wins, draws, losses = (int(x) for x in re.match(r"A: \+(\d+) =(\d+) -(\d+)", line).groups())
            self.assertEqual(wins + draws + losses, 24)
            self.assertGreater(wins, losses, line)  # a real score, not an even one
            e = pipeline.elo_estimate(wins, draws, losses)
            self.assertEqual(line, "A: +%d =%d -%d  score %.1f%%  Elo %+.1f +- %.1f  LOS %.1f%%" % (
                wins, draws, losses, 100 * e["score"], e["elo"], e["margin"], 100 * e["los"]))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class MatchShardsFromAnOpeningsFile(unittest.TestCase):
    def test_every_opening_is_played_with_both_colours(self):
        with open(os.path.join(os.path.dirname(CORVANE), "resources", "zero_nets.cvn"), "rb") as f:
            zero = f.read()
        fens = ["B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,15",
                "W:W18,21,22,23,24,25,26,27,28,29,30,31:B1,2,3,4,5,6,7,8,9,10,11,15"]
        openings = ("\n".join(fens) + "\n").encode()
        results = shards.run_shards(shards.match_shards(CORVANE, zero, zero, 2, ["--depth", "2"],
                                                        openings=openings), local=True)
        self.assertEqual(sum(shards.match_score(results)), 4)

        def position(fen):  # the side to move and each colour's squares, in any order
            side, *colours = fen.rstrip(".").split(":")
            return side, sorted((c[0], sorted(int(s) for s in c[1:].split(","))) for c in colours)

        started = re.findall(r'\[FEN "([^"]+)"\]', shards.merge_pdn(results))
        self.assertEqual(sorted(map(position, started)), sorted(map(position, fens * 2)))


class AnalyseOnADaskCluster(unittest.TestCase):
    GAMES = ("[Event \"A\"]\n1. 11-15 23-19 2. 8-11 22-17 3. 9-13 17-14 4. 10x17 21x14 *\n\n"
             "[Event \"B\"]\n1. 9-14 22-18 2. 5-9 24-19 *\n\n"
             "[Event \"C\"]\n1. 10-14 24-20 2. 6-10 22-17 3. 11-16 *\n")

    def test_shards_merged_in_order_equal_a_direct_run_at_a_fixed_depth(self):
        folder = tempfile.mkdtemp(prefix="corvane-analyse-test-")
        try:
            source = os.path.join(folder, "in.pdn")
            with open(source, "w") as f:
                f.write(self.GAMES)
            code, output = corvane(["analyse", "direct.pdn", "in.pdn", "--depth", "4"], folder)
            self.assertEqual(code, 0, output)
            with open(os.path.join(folder, "direct.pdn"), newline="") as f:
                direct = f.read()
            self.assertEqual(direct.count("[Event"), 3)
            # Two workers, three slices, through the driver the tool's
            # --cluster runs; then the tool's own --cluster.
            done = subprocess.run([sys.executable, DRIVER,
                                   os.path.join(folder, "dask.pdn"), source, "--depth", "4", "--shards", "3",
                                   "--workers", "2", "--corvane", CORVANE], env=package_environment(),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(os.path.join(folder, "dask.pdn"), newline="") as f:
                self.assertEqual(f.read(), direct)
            env = tool_environment(CORVANE_PYTHON=sys.executable, CORVANE_ANALYSE_DRIVER=DRIVER)
            done = subprocess.run([CORVANE, "analyse", "tool.pdn", "in.pdn", "--depth", "4", "--cluster", "2"],
                                  cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(os.path.join(folder, "tool.pdn"), newline="") as f:
                self.assertEqual(f.read(), direct)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_scheduler_out_of_reach_is_one_line_and_no_output(self):
        folder = tempfile.mkdtemp(prefix="corvane-analyse-test-")
        try:
            with open(os.path.join(folder, "in.pdn"), "w") as f:
                f.write(self.GAMES)
            env = tool_environment(CORVANE_PYTHON=sys.executable, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s",
                                   CORVANE_ANALYSE_DRIVER=DRIVER)
            for address in ("tcp://127.0.0.1:1", "no-port"):  # nothing listens there; not an address
                done = subprocess.run([CORVANE, "analyse", "out.pdn", "in.pdn", "--depth", "2", "--scheduler", address],
                                      cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn("can't reach the Dask scheduler at " + address, done.stdout)
                self.assertNotIn("Traceback", done.stdout)
                self.assertEqual(sorted(os.listdir(folder)), ["in.pdn"])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class AnalyseDriverChecksFirst(unittest.TestCase):
    def test_what_would_stop_the_run_is_said_before_any_shard_in_the_users_names(self):
        folder = tempfile.mkdtemp(prefix="corvane-analyse-test-")
        try:
            def write(name, text):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            write("in.pdn", AnalyseOnADaskCluster.GAMES)
            write("bad.pdn", "[Event \"x\"]\n1. 11-15 33-28 *\n")
            write("empty.pdn", "")
            write("out.pdn", "old")
            os.mkfifo(os.path.join(folder, "fifo"))
            cases = [
                (["nodir/out.pdn", "in.pdn"], "Can't write nodir/out.pdn (No such file or directory)"),
                (["out.pdn", "bad.pdn"], "No game in the input files can be used : the one game was skipped "
                                         "(illegal move) : out.pdn left as it was"),
                (["out.pdn", "empty.pdn"], "No games in the input files : out.pdn left as it was"),
                (["out.pdn", "fifo"], "Can't read fifo : it is not a regular file (a FIFO, a device or a socket)"),
                (["out.pdn", "nothere.pdn"], "Can't read nothere.pdn (No such file or directory)"),
            ]
            for words, message in cases:
                done = subprocess.run([sys.executable, DRIVER] + words +
                                      ["--depth", "1", "--local", "--corvane", CORVANE], cwd=folder,
                                      env=package_environment(),
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertEqual(done.stdout, message + "\n")
                with open(os.path.join(folder, "out.pdn")) as f:
                    self.assertEqual(f.read(), "old")
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["bad.pdn", "empty.pdn", "fifo", "in.pdn", "out.pdn"])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class PipelineKeepsFinishedShards(unittest.TestCase):
    def test_a_rerun_runs_only_the_shards_not_kept(self):
        import argparse
        import json
        from training import pipeline
        folder = tempfile.mkdtemp(prefix="corvane-pipeline-")
        try:
            args = argparse.Namespace(work=folder, corvane=CORVANE, seed=1, scheduler=None, local=True, workers=None)
            with open(os.path.join(os.path.dirname(CORVANE), "resources", "zero_nets.cvn"), "rb") as f:
                zero = f.read()
            shards_to_run = shards.selfplay_shards(CORVANE, zero, 5, 3, 1, 2)
            keep = os.path.join(folder, "shards")
            first = pipeline.Pipeline(args).run_shards(shards_to_run, keep=keep)
            self.assertEqual(sorted(os.listdir(keep)), ["000.json", "001.json", "002.json"])
            # A stop after shard 1 finished: shard 1 is read back, not run.
            os.remove(os.path.join(keep, "000.json"))
            os.remove(os.path.join(keep, "002.json"))
            with open(os.path.join(keep, "001.json"), "w") as f:
                json.dump({"pdn": "kept\n", "output": "kept"}, f)
            again = pipeline.Pipeline(args).run_shards(shards_to_run, keep=keep)
            self.assertEqual([r["pdn"] for r in again], [first[0]["pdn"], "kept\n", first[2]["pdn"]])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class PipelineMatchesAGenerationAgain(unittest.TestCase):
    def test_only_the_last_generation_not_kept_and_not_built_on(self):
        import argparse
        import copy
        import json
        from training import pipeline

        def entry(g, kept):
            return {"generation": g, "against": "gen%d" % (g - 1), "kept": kept}

        base = {"seed": 1, "best": {"name": "gen5"}, "generations": [entry(5, True), entry(6, False)],
                "stages": {"gen5-match": {}, "gen6-train": {}, "gen6-match": {}, "gen7-selfplay": {}}}
        cases = [  # (change to the manifest, generation, refusal or None)
            (lambda m: None, 6, None),
            (lambda m: None, 5, "generation 5 is not the last generation matched"),
            (lambda m: m["generations"][-1].update(kept=True), 6, "generation 6 was kept"),
            (lambda m: m["stages"].update({"gen7-train": {}}), 6, "generation 7 has trained already"),
            (lambda m: m.update(generations=[]), 6, "generation 6 is not the last generation matched"),
        ]
        for change, g, refusal in cases:
            folder = tempfile.mkdtemp(prefix="corvane-rematch-")
            try:
                manifest = copy.deepcopy(base)
                change(manifest)
                with open(os.path.join(folder, "manifest.json"), "w") as f:
                    json.dump(manifest, f)
                args = argparse.Namespace(work=folder, corvane=CORVANE, seed=1)
                with open(os.devnull, "w") as sink:
                    saved, sys.stdout = sys.stdout, sink
                    try:
                        error = pipeline.Pipeline(args).forget_match(g)
                    finally:
                        sys.stdout = saved
                self.assertEqual(error, refusal)
                with open(os.path.join(folder, "manifest.json")) as f:
                    after = json.load(f)
                if refusal:
                    self.assertEqual(after, manifest)
                else:
                    self.assertEqual([r["generation"] for r in after["generations"]], [5])
                    self.assertNotIn("gen6-match", after["stages"])
                    self.assertIn("gen6-train", after["stages"])
            finally:
                shutil.rmtree(folder, ignore_errors=True)


class PipelineRelabelsTheReplayWindow(unittest.TestCase):
    def test_an_export_with_another_result_weight_is_made_again_beside_it(self):
        import argparse
        import json
        from training import pipeline
        folder = tempfile.mkdtemp(prefix="corvane-relabel-")
        try:
            os.makedirs(os.path.join(folder, "gen6"))
            code, out = corvane(["selfplay", "games.pdn", "--games", "2", "--depth", "2"], os.path.join(folder, "gen6"))
            self.assertEqual(code, 0, out)
            for g in (6, 7):
                os.makedirs(os.path.join(folder, "gen%d" % g, "data", "NN"))
            with open(os.path.join(folder, "gen6", "data", "NN", "old"), "w") as f:
                f.write("labels of weight 0.5")
            manifest = {"seed": 1, "best": {"name": "gen6"}, "generations": [], "first_generation": 6,
                        "stages": {"gen6-export": {"result_weight": 0.5}, "gen7-export": {"result_weight": 0.2}}}
            with open(os.path.join(folder, "manifest.json"), "w") as f:
                json.dump(manifest, f)
            args = argparse.Namespace(work=folder, corvane=CORVANE, seed=1, result_weight=0.2, replay=3, remake=True)

            def window():
                with open(os.devnull, "w") as sink:
                    saved, sys.stdout = sys.stdout, sink
                    try:
                        return [os.path.relpath(p, folder) for p in pipeline.Pipeline(args).replay_data(7)]
                    finally:
                        sys.stdout = saved

            expected = [os.path.join("boot", "data", "NN"), os.path.join("gen6", "data-r0.2", "NN"),
                        os.path.join("gen7", "data", "NN")]
            self.assertEqual(window(), expected)
            with open(os.path.join(folder, "manifest.json")) as f:
                record = json.load(f)["stages"]["gen6-export-r0.2"]
            self.assertEqual(record["result_weight"], 0.2)
            self.assertIn("0.20 x result", record["output"][1])
            self.assertTrue(os.path.isdir(os.path.join(folder, expected[1])))
            with open(os.path.join(folder, "gen6", "data", "NN", "old")) as f:
                self.assertEqual(f.read(), "labels of weight 0.5")
            # Made once: without the games it is still used.
            os.remove(os.path.join(folder, "gen6", "games.pdn"))
            self.assertEqual(window(), expected)
            # On a machine without it or the games, and no record to play them
            # again from, the generation is left out.
            shutil.rmtree(os.path.join(folder, "gen6", "data-r0.2"))
            self.assertEqual(window(), [expected[0], expected[2]])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class PipelineRemakesTheReplayWindow(unittest.TestCase):
    def test_shard_summaries_agree_whatever_their_speeds(self):
        from training import pipeline
        line = "5722 games  (+1030 =3530 -1162 for Black)  613638 searched positions  %s games/s  %d positions/s  " \
               "3077 openings discarded  613638 recorded positions  0 random moves"
        self.assertTrue(pipeline.same_games([line % ("8.0", 858)], [line % ("4.8", 532)]))
        self.assertFalse(pipeline.same_games([line.replace("+1030", "+1031") % ("8.0", 858)], [line % ("8.0", 858)]))
        self.assertFalse(pipeline.same_games([line % ("8.0", 858)], [line % ("8.0", 858)] * 2))
        self.assertFalse(pipeline.same_games([line % ("8.0", 858)], None))

    def test_a_generation_missing_here_is_played_again_from_its_record(self):
        import argparse
        import json
        from training import pipeline
        folder = tempfile.mkdtemp(prefix="corvane-remake-")
        try:
            args = argparse.Namespace(work=folder, corvane=CORVANE, seed=1, result_weight=0.2, replay=2,
                                      remake=True, scheduler=None, local=True, workers=None)
            os.makedirs(os.path.join(folder, "start"))
            shutil.copyfile(os.path.join(os.path.dirname(CORVANE), "resources", "zero_nets.cvn"),
                            os.path.join(folder, "start", "nets.cvn"))
            with open(os.devnull, "w") as sink:
                saved, sys.stdout = sys.stdout, sink
                try:
                    first = pipeline.Pipeline(args)
                    plan = {"nets": "start/nets.cvn", "seed": 7, "shards": 2, "games_per_shard": 2, "depth": 2,
                            "openings": ["--three-ply"], "games": "gen4/games.pdn"}
                    record = {**plan, "shard_summaries": first.play(plan)}
                    with open(os.path.join(folder, "gen4", "games.pdn")) as f:
                        played = f.read()
                    first.export(os.path.join(folder, "gen5", "data"), [os.path.join(folder, "gen4", "games.pdn")],
                                 0.2)
                    manifest = {"seed": 1, "best": {"name": "gen4"}, "generations": [], "first_generation": 4,
                                "stages": {"gen4-selfplay": record, "gen4-export": {"result_weight": 0.5},
                                           "gen5-export": {"result_weight": 0.2}}}
                    shutil.rmtree(os.path.join(folder, "gen4"))
                    with open(os.path.join(folder, "manifest.json"), "w") as f:
                        json.dump(manifest, f)
                    window = pipeline.Pipeline(args).replay_data(5)
                    with open(os.path.join(folder, "gen4", "games.pdn")) as f:
                        remade = f.read()
                    # With --no-remake it is left out.
                    args.remake = False
                    shutil.rmtree(os.path.join(folder, "gen4"))
                    without = pipeline.Pipeline(args).replay_data(5)
                finally:
                    sys.stdout = saved
            self.assertEqual([os.path.relpath(p, folder) for p in window],
                             [os.path.join("boot", "data", "NN"), os.path.join("gen4", "data-r0.2", "NN"),
                              os.path.join("gen5", "data", "NN")])
            self.assertEqual(played.count("[Result"), 4)
            self.assertEqual(remade, played)
            self.assertEqual([os.path.relpath(p, folder) for p in without],
                             [os.path.join("boot", "data", "NN"), os.path.join("gen5", "data", "NN")])
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
