"""read_pgn and Game: compared with python-chess on generated and handcrafted
files, every kind of source, byte-range shards, bad input, export."""

import copy
import gzip
import io
import itertools
import pathlib
import pickle
import random
import threading

import chess
import chess.pgn
import pytest

import vorpane
from helpers import START_FEN, ucis
from pgn_files import comment_of, pgn_text


@pytest.fixture(scope="module")
def database():
    """Plain and annotated games, as one file's text."""
    return pgn_text(11, 40) + "\n" + pgn_text(12, 40, annotated=True)


def reference(text):
    """python-chess's reading: headers, moves, comments, result per game."""
    stream = io.StringIO(text)
    games = []
    while (game := chess.pgn.read_game(stream)) is not None:
        comments = [comment_of(node) for node in game.mainline()]
        games.append((dict(game.headers), ucis(game.mainline_moves()), comments,
                      game.headers["Result"]))
    return games


def reading(games):
    return [(g.headers, ucis(g.moves), g.comments, g.result) for g in games]


def offsets(games):
    return [g.offset for g in games]


def test_reader_agrees_with_python_chess_on_generated_files(database):
    games = list(vorpane.read_pgn(database.encode(), comments=True))
    assert reading(games) == reference(database)
    assert all(g.errors == [] for g in games)


def test_without_comments_or_moves_the_rest_stays(database):
    full = list(vorpane.read_pgn(database.encode()))
    headers_only = list(vorpane.read_pgn(database.encode(), moves=False))
    assert all(g.comments == [] for g in full)
    assert [g.moves for g in headers_only] == [[]] * len(full)
    assert [(g.headers, g.result, g.offset) for g in headers_only] == [
        (g.headers, g.result, g.offset) for g in full]


# ---------------------------------------------------------------------------
# Sources: every form gives the same games at the same offsets.

def sources(tmp_path, data):
    path = tmp_path / "games.pgn"
    path.write_bytes(data)
    packed = tmp_path / "games.pgn.gz"
    packed.write_bytes(gzip.compress(data))
    return {
        "str path": lambda: str(path),
        "PathLike": lambda: path,
        "bytes": lambda: data,
        "binary file": lambda: open(path, "rb"),
        "text file": lambda: open(path, encoding="utf-8", newline=""),
        "gzip": lambda: gzip.open(packed),
        "BytesIO": lambda: io.BytesIO(data),
    }


def test_every_source_reads_the_same_games(tmp_path, database):
    data = database.encode()
    expected = list(vorpane.read_pgn(data, comments=True))
    for name, make in sources(tmp_path, data).items():
        games = list(vorpane.read_pgn(make(), comments=True))
        assert reading(games) == reading(expected), name
        assert offsets(games) == offsets(expected), name


@pytest.mark.parametrize("seed", range(4))
def test_byte_ranges_partition_the_games(tmp_path, database, seed):
    data = (HANDCRAFTED + "\n\n" + database).encode()
    rng = random.Random(seed)
    whole = offsets(vorpane.read_pgn(data, moves=False))
    cuts = sorted(rng.sample(range(1, len(data)), 6))
    for name, make in sources(tmp_path, data).items():
        read = []
        for start, stop in zip([0, *cuts], [*cuts, None]):
            read += offsets(vorpane.read_pgn(make(), start=start, stop=stop, moves=False))
        assert read == whole, name


# Small games, many to each chunk the reader parses at a time: a range holds
# exactly the games whose first byte lies in it, wherever the chunks end.
SMALL_GAMES = "".join(f'[Event "{n}"]\n\n1. e4 e5 {{c}} 2. Nf3 *\n\n' for n in range(10000))


def test_a_range_holds_the_games_starting_in_it_across_chunks(tmp_path):
    data = SMALL_GAMES.encode()
    starts = [n for n in range(len(data)) if data.startswith(b"[Event", n)]
    rng = random.Random(5)
    ranges = [(0, None), (1, len(data) // 2), *(sorted(rng.sample(range(len(data)), 2))
                                               for _ in range(3))]
    for name, make in sources(tmp_path, data).items():
        for start, stop in ranges:
            games = list(vorpane.read_pgn(make(), start=start, stop=stop, comments=True))
            inside = [n for n, o in enumerate(starts) if start <= o and (stop is None or o < stop)]
            case = (name, start, stop)
            assert offsets(games) == [starts[n] for n in inside], case
            assert [g.headers["Event"] for g in games] == [str(n) for n in inside], case
            assert all(g.comments == ["", "c", ""] for g in games), case


def test_a_range_past_the_end_or_empty_has_no_games(database):
    data = database.encode()
    assert list(vorpane.read_pgn(data, start=len(data) + 10)) == []
    assert list(vorpane.read_pgn(data, start=100, stop=100)) == []


# ---------------------------------------------------------------------------
# Handcrafted files: the forms real databases hold.

HANDCRAFTED = "\n\n".join([
    '\ufeff[Event "bom"]\r\n\r\n[Site "crlf"]\r\n\r\n1. e4 {a\r\nb} e5 *\r\n',
    '[Event "variations"]\n1. e4 (1. d4 (1. c4 {x)} c5) d5 ; ( \n) e5 $1 2. Nf3 $14 *',
    '[Event "escapes"]\n%escaped line ( {\n1. e4 e5\n%another\n2. Nc3 *',
    '[Event "annotations"]\n1. e4!? e5?? 2. Nf3!! Nc6?! 3. Bb5!? ?! a6 $2 *',
    '[Event "long algebraic"]\n1. e2e4 e7e5 2. Ng1f3 b8c6 3. f1b5 *',
    '[Event "numbers"]\n1.e4 1...e5 2- Nf3 2... Nc6 3.Bb5 *',
    '[Event "castling"]\n1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. 0-0 O-O *',
    '[Event "promotion"]\n[FEN "8/P6k/8/8/8/8/8/K7 w - - 0 1"]\n[SetUp "1"]\n1. a8=Q Kg6 2. Qb8 *',
    '[Event "result tag"]\n[Result "1-0"]\n1. e4 e5',
    '[Event "mate"]\n1. f3 e5 2. g4 Qh4# 0-1',
])


def test_handcrafted_forms_read_as_python_chess_reads_them():
    games = list(vorpane.read_pgn(HANDCRAFTED.encode(), comments=True))
    expected = reference(HANDCRAFTED)
    assert len(games) == len(expected) == 10
    for game, (headers, moves, comments, result) in zip(games, expected):
        assert game.errors == []
        assert ucis(game.moves) == moves
        assert game.comments == comments
        assert game.result == result
        assert game.headers == {k: v for k, v in headers.items() if k in game.headers}


def test_handcrafted_details():
    games = list(vorpane.read_pgn(HANDCRAFTED.encode(), comments=True))
    first = games[0]
    assert first.offset == 0
    assert first.headers == {"Event": "bom", "Site": "crlf"}
    assert games[8].result == "1-0"  # from the tag: the movetext has none
    assert HANDCRAFTED.encode()[games[1].offset:].startswith(b'[Event "variations"]')


def test_tag_values_resolve_escapes_and_keep_stray_quotes():
    data = b'[White "a \\"b\\" \\\\ c"]\n[Black "stray "quote" here"]\n[Site "x\\\\"]\n*'
    (game,) = vorpane.read_pgn(data)
    assert game.headers == {"White": 'a "b" \\ c', "Black": 'stray "quote" here', "Site": "x\\"}
    # written as read where that reads back (as other programs write them), else escaped
    assert game.pgn() == ('[Site "x\\\\"]\n[White "a "b" \\ c"]\n[Black "stray "quote" here"]\n'
                          "\n*\n")
    (again,) = vorpane.read_pgn(game.pgn().encode())
    assert again.headers == game.headers


def test_a_game_without_tags_begins_at_the_first_byte_and_blank_lines_stay_in_tags():
    data = b"\n1. d4 d5 1-0 2. c4 *\n\n[Event \"x\"]\n[Site \"y\"]\n\n\n[Round \"1\"]\n1. e4 *"
    first, second = vorpane.read_pgn(data)
    assert (first.offset, first.headers, ucis(first.moves), first.result) == (
        0, {}, ["d2d4", "d7d5"], "1-0")  # the first termination marker ends the movetext
    assert (second.offset, second.headers) == (23, {"Event": "x", "Site": "y", "Round": "1"})


def test_a_game_starts_from_its_fen_tag_and_board_replays_it():
    game = list(vorpane.read_pgn(HANDCRAFTED.encode()))[7]
    board = game.board()
    assert ucis(game.moves) == ["a7a8q", "h7g6", "a8b8"]
    assert board.fen() == chess.Board("1Q6/8/6k1/8/8/8/8/K7 b - - 2 2").fen(en_passant="fen")
    assert ucis([board.pop() for _ in range(3)]) == ["a8b8", "h7g6", "a7a8q"]
    assert board.fen() == "8/P6k/8/8/8/8/8/K7 w - - 0 1"


# ---------------------------------------------------------------------------
# Bad input: an error on the game, and reading goes on.

@pytest.mark.parametrize(
    "text, moves, errors",
    [
        ("1. e4 e5 2. Ke3 Nc6 *", ["e2e4", "e7e5"],
         ["move 2: illegal san: 'Ke3' in rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"]),
        ("1. e4 Zz9 e5 *", ["e2e4"],
         ["move 1: invalid san: 'Zz9' in rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 "
          "(unreadable from character 1)"]),
        ('[FEN "bad"]\n1. e4 *', [],
         ['the FEN tag "bad" cannot start a game: it needs six fields']),
        ('[FEN "4k2R/8/8/8/8/8/8/4K3 w - - 0 1"]\n1. Kd2 *', [],
         ['the FEN tag "4k2R/8/8/8/8/8/8/4K3 w - - 0 1" cannot start a game: '
          'the side not to move is in check']),
        ('[FEN "8/8/8/8/8/8/8/K7 w - - 0 1"]\n*', [],
         ['the FEN tag "8/8/8/8/8/8/8/K7 w - - 0 1" cannot start a game: '
          'it does not have one king a side']),
        # dxe6 also takes the pawn behind e6, as en passant does, and opens
        # the rank to the rook: illegal, as parse_san says
        ('[FEN "4k3/8/4n3/K2Pp2r/8/8/8/8 w - e6 0 1"]\n1. dxe6 *', [],
         ["move 1: illegal san: 'dxe6' in 4k3/8/4n3/K2Pp2r/8/8/8/8 w - e6 0 1"]),
        ('[Event "x\n1. e4 *', ["e2e4"], ['unterminated tag: [Event "x']),
        ("1. e4 {never closed e5 *", ["e2e4"], ["unterminated comment"]),
        ("1. e4 (1. d4 e5 *", ["e2e4"], ["unterminated variation"]),
        ("1. e4 ) e5 *", ["e2e4", "e7e5"], ["unexpected ')' in the movetext"]),
        ("1. e4 e5 2. Nf3", ["e2e4", "e7e5", "g1f3"], []),
    ],
)
def test_bad_games_record_what_was_wrong(text, moves, errors):
    data = (text + '\n\n[Event "next"]\n1. d4 *\n').encode()
    bad, following = vorpane.read_pgn(data)
    assert (ucis(bad.moves), bad.errors) == (moves, errors)
    assert (following.headers, ucis(following.moves), following.errors) == (
        {"Event": "next"}, ["d2d4"], [])


@pytest.mark.parametrize(
    "data",
    [
        b"[Event \"\x00\xff\xfe\"]\n1. e4 {\xc3\x28 \x00} e5 *",
        b"[" * 1_000_000,
        b"1. e4 " + b"x" * 2_000_000 + b" e5 *",
        b"(" * 100_000 + b"1. e4",
        b")" * 100_000 + b"}" * 10,
        b"\n" * 100_000 + b"[A \"1\"]" + b"\n" * 100_000,
        bytes(range(256)) * 100,
    ],
    ids=["nul and invalid utf-8", "million brackets", "long line", "deep variation",
         "stray closers", "blank lines", "every byte"],
)
def test_hostile_input_never_breaks_the_reader(data):
    for start in (0, len(data) // 3):
        after = b'\n*\n[Event "after"]\n*'
        for game in vorpane.read_pgn(data + after, start=start, comments=True):
            assert isinstance(game.headers, dict) and isinstance(game.pgn(), str)
        assert game.headers == {"Event": "after"}


def test_invalid_utf8_is_replaced():
    (game,) = vorpane.read_pgn(b'[Event "a\xffb"]\n1. e4 {\xe9t\xe9} *', comments=True)
    assert game.headers == {"Event": "a\ufffdb"}
    assert game.comments == ["\ufffdt\ufffd"]


def test_readers_in_turn_over_many_batches_give_every_game_once(tmp_path, database):
    """While one reader has games left to hand out, another parses past its
    usual batch; each still gives every game once, in order, at its offset."""
    data = ((database + "\n") * 6).encode()
    path = tmp_path / "games.pgn"
    path.write_bytes(data)
    expected = list(vorpane.read_pgn(data, comments=True))
    readers = [vorpane.read_pgn(source, comments=True) for source in (data, path, data)]
    stepped = [[] for _ in readers]
    for _ in expected:
        for pace, (games, reader) in enumerate(zip(stepped, readers), 1):
            games.extend(itertools.islice(reader, pace))
    for games in stepped:
        assert reading(games) == reading(expected)
        assert offsets(games) == offsets(expected)


def short_texts(seed, count):
    """Texts as a comment and a tag value keep them: no blank at either end,
    no brace, quote or backslash. Many share their length and all but one
    byte, some are invalid UTF-8, and their sizes run past the longest a
    shared str is kept for."""
    rng = random.Random(seed)
    alphabet = [bytes([c]) for c in b"abc019:%[]"] + [b"\xe9", b"\xff", b"\xc3\xa9", b"\xe2\x82"]
    texts = {b"", b"[%clk 0:02:59]", b"\xff", b"\xe9t\xe9"}
    while len(texts) < count:
        size = rng.choice([1, 2, 3, 4, 7, 8, 9, 16, 17, 54, 55, 56, 57, rng.randrange(1, 70)])
        text = b"".join(rng.choice(alphabet) for _ in range(size))[:size]
        texts.add(text)
        at = rng.randrange(len(text))
        other = rng.choice([c for c in b"abc019:%[]" if c != text[at]])
        texts.add(text[:at] + bytes([other]) + text[at + 1:])
    return sorted(texts)


def games_with_texts(texts):
    return b"".join(b'[Event "%s"]\n\n1. e4 {%s} 1... e5 {%s} *\n\n' % (t, t, t[::-1])
                    for t in texts)


def check_texts(texts, rounds):
    """Each text, as read, is its bytes decoded, however often it was read."""
    data = games_with_texts(texts)
    for _ in range(rounds):
        games = list(vorpane.read_pgn(data, comments=True))
        for text, game in zip(texts, games, strict=True):
            assert game.headers == {"Event": text.decode(errors="replace")}
            assert game.comments == [text.decode(errors="replace"),
                                     text[::-1].decode(errors="replace")]


@pytest.mark.parametrize("count, repeats", [(3000, 1), (60, 30)],
                         ids=["more texts than are kept", "a few texts, often"])
def test_texts_read_again_give_equal_strings_never_another_text(count, repeats):
    check_texts(short_texts(1, count) * repeats, rounds=3)


def test_threads_reading_texts_at_once_keep_their_own():
    texts = [short_texts(seed, 400) for seed in range(4)]
    failures = []

    def run(i):
        try:
            check_texts(texts[i], rounds=5)
        except AssertionError as failure:
            failures.append(failure)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


# ---------------------------------------------------------------------------
# Export, from_board, copies

def test_export_reads_back_equal(database):
    games = list(vorpane.read_pgn(database.encode(), comments=True))
    text = "\n".join(g.pgn() for g in games)
    assert all(len(line) <= 80 for line in text.splitlines() if not line.startswith("["))
    again = list(vorpane.read_pgn(text.encode(), comments=True))
    assert reading(again) == reading(games)
    assert reading(again) == reference(text)


def test_export_puts_the_roster_first_and_numbers_black_after_a_comment():
    (game,) = vorpane.read_pgn(
        b'[ECO "C20"]\n[White "w"]\n[Event "e"]\n1. e4 {hi} e5 2. Nf3 *', comments=True)
    assert game.pgn() == '[Event "e"]\n[White "w"]\n[ECO "C20"]\n\n1. e4 { hi } 1... e5 2. Nf3 *\n'


def test_from_board_keeps_the_history_and_the_start():
    board = vorpane.Board("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")
    for uci in ["e2e4", "e8d7"]:
        board.apply_uci(uci)
    game = vorpane.Game.from_board(board, {"White": "me", "Result": "1-0"})
    assert game.headers == {"Event": "?", "Site": "?", "Date": "????.??.??", "Round": "?",
                            "White": "me", "Black": "?", "Result": "1-0", "SetUp": "1",
                            "FEN": "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}
    assert (ucis(game.moves), game.result, game.errors, game.offset) == (
        ["e2e4", "e8d7"], "1-0", [], 0)
    assert game.board().fen() == board.fen()


def test_from_board_takes_the_result_from_the_board():
    board = vorpane.Board()
    for uci in ["f2f3", "e7e5", "g2g4", "d8h4"]:
        board.apply_uci(uci)
    game = vorpane.Game.from_board(board)
    assert (game.result, game.headers["Result"], "FEN" in game.headers) == ("0-1", "0-1", False)
    (again,) = vorpane.read_pgn(game.pgn().encode())
    assert (again.headers, ucis(again.moves), again.result) == (
        game.headers, ucis(game.moves), "0-1")


def test_from_board_refuses_a_history_that_is_not_legal():
    board = vorpane.Board()
    board.apply_move(vorpane.Move(12, 36))
    with pytest.raises(ValueError) as err:
        vorpane.Game.from_board(board)
    assert str(err.value) == f"the move e2e5 is not legal in {START_FEN}"


def test_games_pickle_and_copy(database):
    games = list(vorpane.read_pgn(database.encode(), comments=True))[:20]
    games += list(vorpane.read_pgn(b"1. e4 Ke7 Qh5 *"))
    for game in games:
        for other in [pickle.loads(pickle.dumps(game)), copy.copy(game), copy.deepcopy(game)]:
            assert other is not game
            assert (reading([other]), other.errors, other.offset) == (
                reading([game]), game.errors, game.offset)


@pytest.mark.parametrize(
    "state, error, message",
    [
        (({}, ["e2e5"], [], "*", [], 0), ValueError, f"illegal uci: 'e2e5' in {START_FEN}"),
        (({}, ["e2"], [], "*", [], 0), ValueError, f"invalid uci: 'e2' in {START_FEN}"),
        (({}, [], [], "2-0", [], 0), ValueError,
         'a game\'s result is 1-0, 0-1, 1/2-1/2 or *, not "2-0"'),
        (({}, ["e2e4"], ["a", "b"], "*", [], 0), ValueError,
         "a game has one comment per move or none at all"),
        (({1: "x"}, [], [], "*", [], 0), TypeError,
         "argument 'headers': 'int' object cannot be converted to 'PyString'"),
        (({}, "e2e4", [], "*", [], 0), TypeError,
         "argument 'moves': 'str' object cannot be converted to 'PyList'"),
        (({}, [], [], "*", [], -1), OverflowError, "can't convert negative int to unsigned"),
    ],
)
def test_unpickling_checks_its_data(state, error, message):
    with pytest.raises(error) as err:
        vorpane.Game._from_state(*state)
    assert str(err.value) == message


# ---------------------------------------------------------------------------
# The call itself

def test_read_pgn_refuses_what_is_not_a_source(tmp_path):
    with pytest.raises(TypeError) as err:
        vorpane.read_pgn(42)
    assert str(err.value) == (
        "read_pgn() argument 'source' must be a path, bytes or a file object with read(), "
        "not 'int'")
    with pytest.raises(FileNotFoundError):
        vorpane.read_pgn(tmp_path / "missing.pgn")
    with pytest.raises(TypeError) as err:
        vorpane.read_pgn(b"", 0)
    assert str(err.value) == "read_pgn() takes 1 positional arguments but 2 were given"
    with pytest.raises(TypeError):
        vorpane.Game()


def test_a_file_object_returning_neither_bytes_nor_str_is_refused():
    class Odd:
        def read(self, size):
            return 7

    with pytest.raises(TypeError) as err:
        next(vorpane.read_pgn(Odd()))
    assert str(err.value) == "'int' object cannot be converted to 'PyBytes'"


class FailingAfter(io.RawIOBase):
    """Hands out `data` in pieces of `piece` bytes, then fails."""

    def __init__(self, data, piece):
        self.data, self.piece = data, piece

    def readable(self):
        return True

    def read(self, size=-1):
        if not self.data:
            raise OSError(5, "the disk went away")
        out, self.data = self.data[:self.piece], self.data[self.piece:]
        return out


@pytest.mark.parametrize("piece", [1000, 1 << 20])
def test_a_failing_read_comes_after_the_games_read_before_it(database, piece):
    data = database.encode()
    games = list(vorpane.read_pgn(data, comments=True))
    # The bytes delivered end with game 50's first line, which ends game 49.
    cut = data.index(b"\n", games[50].offset) + 1
    reader = vorpane.read_pgn(FailingAfter(data[:cut], piece), comments=True)
    read = [next(reader) for _ in range(50)]
    assert reading(read) == reading(games[:50])
    assert offsets(read) == offsets(games[:50])
    with pytest.raises(OSError) as err:
        next(reader)
    assert err.value.errno == 5


def test_a_path_that_cannot_be_read_fails_on_the_first_game(tmp_path):
    reader = vorpane.read_pgn(tmp_path)
    with pytest.raises(IsADirectoryError):
        next(reader)


def test_threads_read_their_own_files(tmp_path, database):
    path = tmp_path / "games.pgn"
    path.write_text(database)
    expected = reading(vorpane.read_pgn(path, comments=True))
    results = [None] * 4

    def run(i):
        results[i] = reading(vorpane.read_pgn(path, comments=True))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4


def test_threads_read_their_own_sources_as_one_thread_reads_them(tmp_path, database):
    """Readers of every kind and range, each in a thread of its own and
    stepping in turn with the others, give what each gives alone."""
    data = database.encode()
    made = sources(tmp_path, data)
    cuts = [(0, None), (len(data) // 3, None), (1000, 2 * len(data) // 3)]
    jobs = [(made[name], start, stop)
            for name in ["str path", "bytes", "binary file", "text file"] for start, stop in cuts]

    def read(job):
        make, start, stop = job
        return reading(vorpane.read_pgn(make(), start=start, stop=stop, comments=True))

    expected = [read(job) for job in jobs]
    results = [None] * len(jobs)

    def run(i):
        results[i] = read(jobs[i])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected
    readers = [vorpane.read_pgn(make(), start=start, stop=stop, comments=True)
               for make, start, stop in jobs]
    stepped = [[] for _ in jobs]
    while any(readers):
        for i, reader in enumerate(readers):
            if reader is not None and (game := next(reader, None)) is not None:
                stepped[i].append(game)
            elif reader is not None:
                readers[i] = None
    assert [reading(games) for games in stepped] == expected
