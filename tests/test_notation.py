"""Moves as text: SAN written and read, UCI text read, legality by value."""

import pytest

from vorpane import Board, Move

from helpers import START_FEN, assert_history, snapshot, ucis

CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
PROMOTION = "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1"
CAPTURES = "4k3/8/8/3p4/4P3/5N2/8/4K3 w - - 0 1"
TWO_ROOKS = "1k6/8/8/8/8/8/4K3/R6R w - - 0 1"


def move_of(uci):
    return Move.from_uci(uci)


def state(board):
    """Everything observable, the history included (by its length and moves)."""
    return snapshot(board), board.fen(), ucis(board.legal_moves())


# --- writing SAN ----------------------------------------------------------------------

@pytest.mark.parametrize("fen, uci, san", [
    (START_FEN, "e2e4", "e4"),
    (START_FEN, "g1f3", "Nf3"),
    (CASTLING, "e1g1", "O-O"),
    (CASTLING, "e1c1", "O-O-O"),
    (CASTLING.replace(" w ", " b "), "e8c8", "O-O-O"),
    ("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"),
    ("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1d1", "Kd1"),
    # the least disambiguation: file, else rank, else both
    (TWO_ROOKS, "a1d1", "Rad1"),
    ("7k/R7/8/8/8/8/4K3/R7 w - - 0 1", "a1a4", "R1a4"),
    ("1k6/8/8/8/4Q2Q/8/K7/4Q3 w - - 0 1", "e4h1", "Qe4h1"),
    ("1k6/8/8/8/4Q2Q/8/K7/4Q3 w - - 0 1", "e1h1", "Q1h1"),
    ("1k6/8/8/8/4Q2Q/8/K7/4Q3 w - - 0 1", "h4h1", "Qhh1"),
    # a pinned knight is no rival: no disambiguation
    ("4k3/8/8/1N6/8/8/K3N2r/8 w - - 0 1", "b5d4", "Nd4"),
    # captures, en passant, promotions
    (CAPTURES, "e4d5", "exd5"),
    (CAPTURES, "f3d4", "Nd4"),
    ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"),
    (PROMOTION, "a7a8q", "a8=Q"),
    (PROMOTION, "a7b8q", "axb8=Q+"),
    (PROMOTION, "a7b8n", "axb8=N"),
    # mate
    ("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", "d8h4", "Qh4#"),
])
def test_san(fen, uci, san):
    board = Board(fen)
    before = state(board)
    assert board.san(move_of(uci)) == san
    assert board.parse_san(san).uci() == uci
    assert state(board) == before


# A broken board whose ranks run over: a black rook and king share a5 (the
# rook moves as the square's first kind), the right k held. The rook's
# two-square steps are legal, and apply_move plays them as it plays any
# two-square step of a square holding the king, but none is a castling.
SHARED_KING_SQUARE = "r2r3k/8/8/r3k6r/8/8/88R3K2R b k - 0 1"


@pytest.mark.parametrize("uci, san", [("a5a7", "R5a7#"), ("a5c5", "Rc5#"), ("a5a3", "Ra3#")])
def test_san_of_a_two_square_step_that_is_no_castling(uci, san):
    board = Board(SHARED_KING_SQUARE)
    assert board.san(move_of(uci)) == san
    assert board.parse_san(san).uci() == uci
    with pytest.raises(ValueError, match="illegal san"):
        board.parse_san("O-O")


def test_san_names_a_pawn_origin_whole_when_its_file_is_shared():
    # d6 holds a white pawn and bishop: the bishop's step to e5 moves the
    # square's first kind, a pawn, on the d-file as the pawn from d4 does.
    board = Board("7k/8/8/4n3/3P4/8/8/K7 w - - 0 1")
    board.set_pieces_or("P", 1 << 43)
    board.set_pieces_or("B", 1 << 43)
    for uci, san in [("d4e5", "d4xe5"), ("d6e5", "d6xe5")]:
        assert board.san(move_of(uci)) == san
        assert board.parse_san(san).uci() == uci


@pytest.mark.parametrize("move", [
    Move(12, 36), Move(12, 28, "q"), Move(4, 6), Move(64, 0), Move(36, 44),
])
def test_san_of_a_move_that_is_not_legal(move):
    board = Board()
    with pytest.raises(ValueError) as err:
        board.san(move)
    assert str(err.value) == f"illegal move: '{move.uci()}' in {START_FEN}"


# --- reading SAN ----------------------------------------------------------------------

@pytest.mark.parametrize("fen, texts, uci", [
    (START_FEN, ["e4", "e2e4", "e2-e4", "e4!", "e4+", "e4#?!"], "e2e4"),
    (START_FEN, ["Nf3", "Ng1f3", "Ng1-f3", "g1f3", "Ngf3", "N1f3", "Nxf3", "Ng1xf3",
                 "Nf3+", "Nf3#", "Nf3!", "Nf3?", "Nf3!!", "Nf3??", "Nf3!?", "Nf3?!",
                 "Nf3+!?"], "g1f3"),
    (CASTLING, ["O-O", "0-0", "O-O+", "0-0#", "O-O!", "e1g1", "Ke1g1", "Kg1"], "e1g1"),
    (CASTLING, ["O-O-O", "0-0-0", "O-O-O?", "e1c1"], "e1c1"),
    (PROMOTION, ["a8=Q", "a8Q", "a8q", "a8=q", "a7a8q", "a7-a8=Q", "a8=Q+"], "a7a8q"),
    (PROMOTION, ["a8=N", "a8n", "a7a8n"], "a7a8n"),
    (PROMOTION, ["axb8=R+", "axb8r", "ab8R", "a7b8r", "axb8R"], "a7b8r"),
    (CAPTURES, ["exd5", "ed5", "e4d5", "e4xd5", "exd5+"], "e4d5"),
    (CAPTURES, ["Nd4", "Nxd4", "Nfd4", "N3d4", "Nf3d4"], "f3d4"),
    (TWO_ROOKS, ["Rad1", "Raxd1", "Ra1d1", "a1d1"], "a1d1"),
])
def test_parse_san_accepts_what_game_files_hold(fen, texts, uci):
    board = Board(fen)
    before = state(board)
    assert [board.parse_san(text).uci() for text in texts] == [uci] * len(texts)
    assert state(board) == before


def refused(kind, text, fen, where=""):
    shown = repr(text) if len(text) <= 60 else repr(text[:60]) + "..."
    return f"{kind} san: {shown} in {fen}{where}"


@pytest.mark.parametrize("fen, text, message", [
    (START_FEN, "", refused("invalid", "", START_FEN)),
    (START_FEN, "Nf3x", refused("invalid", "Nf3x", START_FEN, " (ends early)")),
    (START_FEN, "Xf3", refused("invalid", "Xf3", START_FEN, " (unreadable from character 1)")),
    (START_FEN, "e9", refused("invalid", "e9", START_FEN, " (unreadable from character 2)")),
    (START_FEN, "e4 ", refused("invalid", "e4 ", START_FEN, " (unreadable from character 3)")),
    (START_FEN, "e4++", refused("invalid", "e4++", START_FEN, " (unreadable from character 4)")),
    (START_FEN, "e4!!!", refused("invalid", "e4!!!", START_FEN, " (unreadable from character 5)")),
    (START_FEN, "--", refused("invalid", "--", START_FEN, " (unreadable from character 2)")),
    (START_FEN, "O-O-O-O", refused("invalid", "O-O-O-O", START_FEN,
                                   " (unreadable from character 6)")),
    (START_FEN, "Pe4", refused("invalid", "Pe4", START_FEN, " (unreadable from character 1)")),
    (START_FEN, "nf3", refused("invalid", "nf3", START_FEN, " (unreadable from character 1)")),
    (PROMOTION, "a8=", refused("invalid", "a8=", PROMOTION, " (ends early)")),
    (PROMOTION, "a8=K", refused("invalid", "a8=K", PROMOTION, " (unreadable from character 4)")),
    (START_FEN, "e5", refused("illegal", "e5", START_FEN)),
    (START_FEN, "Ke2", refused("illegal", "Ke2", START_FEN)),
    (START_FEN, "O-O", refused("illegal", "O-O", START_FEN)),
    (START_FEN, "Nd2", refused("illegal", "Nd2", START_FEN)),
    (START_FEN, "e4=Q", refused("illegal", "e4=Q", START_FEN)),
    (PROMOTION, "a8", refused("illegal", "a8", PROMOTION)),
    (PROMOTION, "b8=Q", refused("illegal", "b8=Q", PROMOTION)),
    (TWO_ROOKS, "Rd1", refused("ambiguous", "Rd1", TWO_ROOKS)),
    (TWO_ROOKS, "R1d1", refused("ambiguous", "R1d1", TWO_ROOKS)),
])
def test_parse_san_refuses_with_the_text_and_the_position(fen, text, message):
    board = Board(fen)
    before = state(board)
    for parse in (board.parse_san, board.apply_san):
        with pytest.raises(ValueError) as err:
            parse(text)
        assert str(err.value) == message
    assert state(board) == before
    assert_history(board, [])


@pytest.mark.parametrize("text, shown", [
    ("e4\x00", "'e4\\x00'"),
    ("\x00" * 3, "'\\x00\\x00\\x00'"),
    ("e4\n", "'e4\\x0a'"),
    ("N" * 100_000, "'" + "N" * 60 + "'..."),
    ("é" * 40, "'" + "é" * 30 + "'..."),
    ("♞f3", "'♞f3'"),
])
def test_unreadable_text_is_shown_short_and_printable(text, shown):
    board = Board()
    with pytest.raises(ValueError) as err:
        board.parse_san(text)
    assert str(err.value).startswith(f"invalid san: {shown} in {START_FEN} (")
    assert_history(board, [])


@pytest.mark.parametrize("method", ["parse_san", "apply_san", "parse_uci", "apply_uci"])
def test_text_parsers_refuse_what_is_no_text(method):
    board = Board()
    before = state(board)
    with pytest.raises(UnicodeEncodeError):
        getattr(board, method)("e4\ud800")
    with pytest.raises(TypeError) as err:
        getattr(board, method)(b"e4")
    assert str(err.value) == "argument 'text': 'bytes' object cannot be converted to 'PyString'"
    assert state(board) == before


# --- playing by text ------------------------------------------------------------------

def test_apply_san_and_apply_uci_play_the_move_and_push_it():
    board = Board()
    played = [board.apply_san("e4").uci(), board.apply_uci("e7e5").uci(),
              board.apply_san("Nf3").uci(), board.apply_uci("b8c6").uci()]
    assert played == ["e2e4", "e7e5", "g1f3", "b8c6"]
    assert board.fen() == "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
    assert_history(board, played)


# --- UCI text -------------------------------------------------------------------------

@pytest.mark.parametrize("text, fields", [
    ("e2e4", (12, 28, None)),
    ("a1h8", (0, 63, None)),
    ("h8a1", (63, 0, None)),
    ("e7e8q", (52, 60, "q")),
    ("b2a1n", (9, 0, "n")),
    ("a7a8r", (48, 56, "r")),
    ("a7a8b", (48, 56, "b")),
])
def test_move_from_uci(text, fields):
    move = Move.from_uci(text)
    assert (move.from_square, move.to_square, move.promotion) == fields
    assert move.uci() == text


@pytest.mark.parametrize("text", [
    "", "e2", "e2e", "e2e4 ", " e2e4", "e2e4qq", "e7e8Q", "e7e8k", "e7e8p", "e2e2", "i2e4",
    "e0e4", "e2e9", "E2E4", "0000", "e2-e4", "e2e4\x00", "\x00" * 4, "é2e4", "e7e8♛",
    "e2e4" * 10_000,
])
def test_move_from_uci_refuses_any_other_text(text):
    with pytest.raises(ValueError) as err:
        Move.from_uci(text)
    shown = repr(text) if len(text) <= 60 else repr(text[:60]) + "..."
    assert str(err.value) == f"invalid uci: {shown.replace(chr(0), '\\x00')}"


def test_move_from_uci_refuses_what_is_no_text():
    with pytest.raises(TypeError) as err:
        Move.from_uci(1228)
    assert str(err.value) == "argument 'text': 'int' object cannot be converted to 'PyString'"
    with pytest.raises(UnicodeEncodeError):
        Move.from_uci("e2e4\udc80")
    with pytest.raises(TypeError):
        Move.from_uci()


@pytest.mark.parametrize("fen, texts", [
    (START_FEN, ["e2e4", "g1f3", "b1a3"]),
    (CASTLING, ["e1g1", "e1c1", "a1a8"]),
    (PROMOTION, ["a7b8n", "a7a8q", "e1d2"]),
])
def test_parse_uci(fen, texts):
    board = Board(fen)
    before = state(board)
    assert [board.parse_uci(text).uci() for text in texts] == texts
    assert state(board) == before


@pytest.mark.parametrize("fen, text, kind", [
    (START_FEN, "e2e5", "illegal"),
    (START_FEN, "e1g1", "illegal"),
    (START_FEN, "e2e4q", "illegal"),
    (PROMOTION, "a7a8", "illegal"),
    (CASTLING, "O-O", "invalid"),
    (START_FEN, "Nf3", "invalid"),
    (START_FEN, "", "invalid"),
    (START_FEN, "e2e4\x00", "invalid"),
])
def test_parse_uci_refuses_with_the_text_and_the_position(fen, text, kind):
    board = Board(fen)
    before = state(board)
    for parse in (board.parse_uci, board.apply_uci):
        with pytest.raises(ValueError) as err:
            parse(text)
        assert str(err.value) == f"{kind} uci: {repr(text).replace(chr(0), '\\x00')} in {fen}"
    assert state(board) == before
    assert_history(board, [])


# --- legality by value ----------------------------------------------------------------

@pytest.mark.parametrize("fen, move, legal", [
    (START_FEN, Move(12, 28), True),
    (START_FEN, Move(12, 36), False),
    (START_FEN, Move(12, 28, "q"), False),
    (START_FEN, Move(64, 28), False),
    (CASTLING, Move(4, 6), True),
    (PROMOTION, Move(48, 56), False),
    (PROMOTION, Move(48, 56, "q"), True),
    (PROMOTION, Move(48, 56, "Q"), False),
    # in check: blocking off the line is no answer to a checker next to the king
    ("4k3/8/8/8/8/8/4r3/4K2N w - - 0 1", Move(7, 13), False),
    ("4k3/8/8/8/8/8/4r3/4K2N w - - 0 1", Move(4, 12), True),
])
def test_is_legal_compares_by_value(fen, move, legal):
    board = Board(fen)
    before = state(board)
    assert board.is_legal(move) is legal
    assert state(board) == before
