// Exchanging the content of two blocks, and copying a block's own data onto another.
#pragma once

#include "ky/kydb.h"

// Exchanges the content of two block table records of one database. What moves and what stays:
// - moves: the entity lists, erased members included, in their order (which is the draw order:
//   the stand-in keeps no separate sort table), and the record's own data, that is its
//   description (comments) and its extended data;
// - stays: the name, the handle, the extension dictionary, the origin (the base point belongs
//   to the block's name: references of the block are placed by it) and the external-reference
//   path.
// Entities keep their ids and handles; each one's owner becomes the record that now lists it.
// Both records are opened for write, so the exchange is one undoable change in the open undo
// group, and closing them tells their reactors `modified`; no entity is opened and nothing is
// appended or erased. Refused, with nothing changed: null or unknown ids (eNullObjectId,
// eInvalidInput), objects that are not block table records (eWrongObjectType), records of two
// databases or the same record twice (eInvalidInput), an erased record (eWasErased), an
// external-reference record (eInvalidInput), a record open elsewhere (the open's status).
KY_HOST_API Zelv::ErrorStatus kydbSwapBlockEntities(KyDbObjectId a, KyDbObjectId b);

// Copies the record data that kydbSwapBlockEntities exchanges, the description and the extended
// data, from src onto dst (replacing dst's); entities, name, origin, path and extension
// dictionary are left alone. dst is opened for write (undoable); the refusals are those of the
// swap.
KY_HOST_API Zelv::ErrorStatus kydbCopyBlockData(KyDbObjectId src, KyDbObjectId dst);
