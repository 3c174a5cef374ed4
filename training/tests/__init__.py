"""The training package's tests (`python3 -m unittest training.tests.test_training`
from the repository root)."""
