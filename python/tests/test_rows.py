"""The package's words come from the effects' parameter rows: every row has
its keyword in each function that takes it, with the row's default, in the
docstring and in the stub (__init__.pyi, every overload), and the stub's
Settings lists the rows. A row added to the native table without its
keywords fails here."""

import ast
import inspect
import pathlib

import midsplit
from midsplit import _midsplit

STUB = pathlib.Path(midsplit.__file__).with_name("__init__.pyi")
BAND_ENDS = ("band_low", "band_high")  # one keyword: band=(low, high)


def keyword(symbol):
    return "band" if symbol in BAND_ENDS else symbol


def rows(table):
    return {keyword(row["symbol"]): row for row in table}


MIX = rows(_midsplit.PARAMS)
UPMIX = rows(_midsplit.UPMIX_CONTROLS)
EXTRACTION = {k: r for k, r in MIX.items() if not r["level"]}

# (function, its stub's name path, the rows it takes, whether the signature names them)
FACES = [
    (midsplit.split, ("split",), EXTRACTION, True),
    (midsplit.mix, ("mix",), MIX, True),
    (midsplit.upmix, ("upmix",), UPMIX, True),
    (midsplit.Engine, ("Engine", "__init__"), MIX, False),
    (midsplit.Engine.configure, ("Engine", "configure"), MIX, False),
    (midsplit.Engine, ("Engine", "__init__"), UPMIX, False),
    (midsplit.Engine.configure, ("Engine", "configure"), UPMIX, False),
]


def stub_defs(path):
    tree = ast.parse(STUB.read_text())
    scope = tree.body
    for name in path[:-1]:
        scope = next(node.body for node in scope if isinstance(node, ast.ClassDef) and node.name == name)
    return [node for node in scope if isinstance(node, ast.FunctionDef) and node.name == path[-1]]


def default_of(row):
    if row["symbol"] in BAND_ENDS:
        return (None, None)
    if row["choices"]:  # the mask: the package runs the clean one (the plug-ins' default is the classic one)
        return "clean"
    return bool(row["default"]) if row["toggled"] else row["default"]


def test_every_row_has_its_keyword_default_doc_and_stub():
    for function, path, table, signed in FACES:
        name = ".".join(path)
        params = inspect.signature(function).parameters
        doc = inspect.getdoc(function if path[-1] != "configure" else midsplit.Engine) or ""
        defs = stub_defs(path)
        assert defs, f"{name} has no stub"
        for key, row in table.items():
            if signed:
                assert key in params, f"{name} has no keyword {key}"
                assert params[key].kind == inspect.Parameter.KEYWORD_ONLY, f"{name}({key}) is not keyword-only"
                assert params[key].default == default_of(row), f"{name}({key}) defaults to {params[key].default}"
            assert key in doc or name.startswith("Engine"), f"{name}'s docstring does not name {key}"
            for d in defs:
                assert key in [a.arg for a in d.args.kwonlyargs], f"the stub's {name} has no keyword {key}"
        # Nothing beyond the rows and the faces' own options.
        own = {"audio", "rate", "layout", "nonfinite", "channels_first", "bits", "self", "effect", "settings"}
        extra = set(params) - set(table) - own
        assert not extra, f"{name} takes {extra}, which no row has"


def test_the_stubs_settings_are_the_mix_rows():
    tree = ast.parse(STUB.read_text())
    settings = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Settings")
    fields = {n.target.id for n in settings.body if isinstance(n, ast.AnnAssign)}
    assert fields == set(MIX)


def test_engine_takes_every_row_by_its_keyword():
    for key, row in MIX.items():
        value = default_of(row)
        engine = midsplit.Engine(44100, "mix", **{key: value})
        engine.configure(**{key: value})
        assert engine.settings[key] == value
