"""The nets' trainer and training pipeline, and the Dask driver of
`corvane analyse --cluster`. Run its programs as modules from the
repository root (`python3 -m training.pipeline ...`), or with the root on
PYTHONPATH (`PYTHONPATH=ROOT python3 ROOT/training/analyse.py ...`)."""
