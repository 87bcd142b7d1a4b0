"""Chess rules in C++: FEN positions, move generation, legality, check, mate and stalemate."""

# Squares are numbered 0 (a1) to 63 (h8); a bitboard is an int whose bit n
# stands for square n.  Integer parameters accept any object with __index__.
#
# Faults of the native code raise InternalFault, a direct subclass of
# BaseException.  It is not a module attribute (the type is made on the first
# fault), so it has no name here: catch it with `except BaseException`.

import os
from collections.abc import Callable, Iterator
from typing import NamedTuple, Protocol, Self, SupportsIndex, final, type_check_only

__all__ = ["Board", "Move", "hello_world", "Outcome", "Game", "read_pgn"]

@final
class Move:
    """One move: from square, to square and an optional promotion letter."""

    def __new__(
        cls, from_square: SupportsIndex, to_square: SupportsIndex, promotion: str | None = None
    ) -> Self:
        """Build a move; squares 0-4294967295, promotion None or one character."""

    @property
    def from_square(self) -> int:
        """The square the piece starts from."""

    @from_square.setter
    def from_square(self, value: SupportsIndex, /) -> None: ...
    @property
    def to_square(self) -> int:
        """The square the piece ends on."""

    @to_square.setter
    def to_square(self, value: SupportsIndex, /) -> None: ...
    @property
    def promotion(self) -> str | None:
        """The promotion letter (lower case when generated), or None."""

    @promotion.setter
    def promotion(self, value: str | None, /) -> None: ...
    def uci(self) -> str:
        """The move in UCI long algebraic notation, e.g. e2e4 or e7e8q."""

    @classmethod
    def from_uci(cls, text: str) -> Move:
        """The move of a UCI text (e2e4, e7e8q); ValueError for any other text."""

    def __copy__(self) -> Move:
        """A new Move with the same squares and promotion."""

    def __deepcopy__(self, memo: object) -> Move:
        """The same as __copy__(): a move holds nothing to share."""

    def __reduce__(self) -> tuple[Callable[[str], Move], tuple[str]]:
        """Pickling: the move's state text and the function that reads it."""

    def __str__(self) -> str:
        """The same text as uci()."""

    def __repr__(self) -> str:
        """The same text as uci()."""

@final
@type_check_only
class BoardState:
    """Snapshot of a position kept in the history; Python code never gets one."""

@final
class Board:
    """A chess position and the history of the moves played on it."""

    def __new__(cls, starting_fen: str | None = None) -> Self:
        """Build the position of a FEN text, or the standard start position."""

    @property
    def turn(self) -> bool:
        """Side to move: True for white, False for black."""

    @turn.setter
    def turn(self, value: bool, /) -> None: ...
    def set_board(self) -> None:
        """Clear the position and read the board's FEN text again; history stays."""

    def get_pieces(self, piece_type: str) -> int:
        """Bitboard of a kind (P R N B Q K, either case), W (white) or A (all)."""

    def set_pieces_or(self, piece_type: str, bitboard: SupportsIndex) -> None:
        """OR squares into a kind and into the colour of the letter's case."""

    def set_pieces_xor(self, piece_type: str, bitboard: SupportsIndex) -> None:
        """XOR squares into a kind only; the colour bitboards stay as they are."""

    def pawn_moves(self) -> list[Move]:
        """Pseudo-legal pawn moves of the side to move."""

    def knight_moves(self) -> list[Move]:
        """Pseudo-legal knight moves of the side to move."""

    def king_moves(self) -> list[Move]:
        """Pseudo-legal king moves (no castling) of the side to move."""

    def bishop_moves(self) -> list[Move]:
        """Pseudo-legal bishop moves of the side to move."""

    def rook_moves(self) -> list[Move]:
        """Pseudo-legal rook moves of the side to move."""

    def queen_moves(self) -> list[Move]:
        """Pseudo-legal queen moves of the side to move."""

    def pseudo_legal_moves(self) -> list[Move]:
        """All pseudo-legal moves: pawns, knights, kings, bishops, rooks, queens."""

    def _is_attacked(self, square: SupportsIndex) -> bool:
        """Whether the side not to move has a pseudo-legal move ending on square."""

    def is_check(self) -> bool:
        """Whether the side to move is in check."""

    def _castling_moves(self) -> list[Move]:
        """The castling moves open to the side to move, in the order of the rights text."""

    def legal_moves(self) -> list[Move]:
        """Legal moves: castling moves first, then the rest in generation order."""

    def _reset_half_move_clock(self, from_mask: SupportsIndex, to_mask: SupportsIndex) -> bool:
        """Whether a move between the masks is a pawn move or a capture."""

    def _check_castling_rights(self) -> bool:
        """Whether the side to move still holds a castling right."""

    def _remove_castling_rights(self, id: str) -> None:
        """Withdraw rights: k or q of the side to move, or a for all of them."""

    def apply_move(self, mov: Move) -> None:
        """Play a move (not checked for legality) and push it onto the history."""

    def is_checkmate(self) -> bool:
        """Whether the side to move is in check and has no legal move."""

    def is_stalemate(self) -> bool:
        """Whether the side to move is not in check and has no legal move."""

    def is_game_over(self) -> bool:
        """Whether the game has ended by checkmate or stalemate."""

    def _restore(self, board_state: BoardState) -> None:
        """Put a history snapshot back into the position."""

    def pop(self) -> Move:
        """Take back the last move played and return it as a new Move."""

    def svg(
        self,
        size: SupportsIndex = 400,
        *,
        flipped: bool = False,
        coordinates: bool = True,
        lastmove: Move | None = None,
        check: SupportsIndex | None = None,
    ) -> str:
        """The position as an SVG picture; marks the last move and a check by default."""

    def _repr_svg_(self) -> str:
        """The same text as svg(): how a notebook shows a board."""

    def fen(self) -> str:
        """The current position as a FEN text."""

    def piece_at(self, square: SupportsIndex) -> str | None:
        """The piece letter on a square as the diagram shows it, or None."""

    def is_legal(self, move: Move) -> bool:
        """Whether a move with these squares and promotion is legal."""

    def san(self, move: Move) -> str:
        """The move in Standard Algebraic Notation; ValueError if it is not legal."""

    def parse_san(self, text: str) -> Move:
        """The legal move a SAN text names (long algebraic and UCI text too)."""

    def apply_san(self, text: str) -> Move:
        """Play the legal move a SAN text names and return it."""

    def parse_uci(self, text: str) -> Move:
        """The legal move with this UCI text; castling is the king's two-square step."""

    def apply_uci(self, text: str) -> Move:
        """Play the legal move with this UCI text and return it."""

    def perft(self, depth: int) -> int:
        """Count the leaves of the legal-move tree depth plies deep (1 at depth 0)."""

    def zobrist_hash(self) -> int:
        """The position's Polyglot key, as opening books index it."""

    def is_insufficient_material(self) -> bool:
        """Whether neither side has the material to ever mate."""

    def is_fifty_moves(self) -> bool:
        """Half-move clock at 100 or more, and a legal move to play."""

    def is_seventyfive_moves(self) -> bool:
        """Half-move clock at 150 or more, and a legal move to play."""

    def is_repetition(self, count: SupportsIndex = 3) -> bool:
        """Whether the position has occurred count times or more."""

    def is_fivefold_repetition(self) -> bool:
        """Whether the position has occurred five times or more."""

    def can_claim_fifty_moves(self) -> bool:
        """The fifty-move rule holds, or a legal move makes it hold without mating."""

    def can_claim_threefold_repetition(self) -> bool:
        """A third occurrence now, or one a legal move brings about."""

    def can_claim_draw(self) -> bool:
        """Whether a draw can be claimed by the fifty-move rule or threefold repetition."""

    def outcome(self, claim_draw: bool = False) -> Outcome | None:
        """How the game ended, or None while it goes on."""

    def result(self, claim_draw: bool = False) -> str:
        """1-0, 0-1, 1/2-1/2, or * while the game goes on."""

    def copy(self) -> Board:
        """An independent board: the same position, starting FEN and history."""

    def __copy__(self) -> Board:
        """The same as copy()."""

    def __deepcopy__(self, memo: object) -> Board:
        """The same as copy(): a board shares nothing with its copies."""

    def __reduce__(self) -> tuple[Callable[[str], Board], tuple[str]]:
        """Pickling: the board's state text (history included) and the function that reads it."""

    def __str__(self) -> str:
        """The position as an eight-line diagram, rank 8 first."""

    def __repr__(self) -> str:
        """The same text as str()."""

class Outcome(NamedTuple):
    """How a game ended: the termination and the winner (None for a draw)."""

    termination: str
    winner: bool | None

def hello_world() -> None:
    """Print Hello World! to the process's standard output."""

def _unpickle_board(state: str) -> Board:
    """The board a pickled state text describes; ValueError for any other text."""

def _unpickle_move(state: str) -> Move:
    """The move a pickled state text describes; ValueError for any other text."""

@type_check_only
class _Readable(Protocol):
    def read(self, size: int, /) -> bytes | str: ...

@final
class Game:
    """One game: its tags, its mainline (every move checked legal), comments, result."""

    @property
    def headers(self) -> dict[str, str]:
        """The tag pairs in file order, escapes resolved, bytes decoded as UTF-8."""

    @property
    def moves(self) -> list[Move]:
        """The mainline up to the first move that could not be played."""

    @property
    def comments(self) -> list[str]:
        """With comments=True, entry i is the comment after move i ("" when none)."""

    @property
    def result(self) -> str:
        """The movetext's termination marker, else the Result tag, else "*"."""

    @property
    def errors(self) -> list[str]:
        """What could not be read, each naming the text and the position; [] when clean."""

    @property
    def offset(self) -> int:
        """Byte offset of the game's first byte in the source."""

    def board(self) -> Board:
        """A new Board at the starting position with the mainline played."""

    def pgn(self) -> str:
        """The game as PGN text: roster tags first, lines of at most 80 characters."""

    @classmethod
    def from_board(cls, board: Board, headers: dict[str, str] | None = None) -> Game:
        """A game from a board's history, with the seven-tag roster and its result."""

    def __reduce__(self) -> tuple[object, ...]: ...
    @classmethod
    def _from_state(
        cls,
        headers: dict[str, str],
        moves: list[str],
        comments: list[str],
        result: str,
        errors: list[str],
        offset: SupportsIndex,
    ) -> Game:
        """Rebuild a pickled game, checking every part."""

def read_pgn(
    source: str | os.PathLike[str] | os.PathLike[bytes] | bytes | _Readable,
    *,
    start: SupportsIndex = 0,
    stop: SupportsIndex | None = None,
    moves: bool = True,
    comments: bool = False,
) -> Iterator[Game]:
    """The games of a PGN source (path, bytes of PGN text or file object), read in chunks."""
