// The census: a canonical text of a drawing's content, the same whatever the handles.
#include <algorithm>

#include "db/KyDbInternal.h"
#include "ky/kydbassoc.h"
#include "ky/kydbdynelem.h"
#include "ky/kydbents.h"
#include "ky/kydbevalgraph.h"
#include "ky/kydbsymtb.h"
#include "kyhost/kydbcensus.h"

namespace {

// Turns a drawing into lines of text in which a handle never appears: what a handle points to is
// shown by name, by entity digest or by graph node number. kydbCensusOf gathers the block records,
// writes layouts before named blocks, counts the anonymous ones and ends with the layers. For each
// block, blockText writes the header, the entities and the extension dictionary, then passes the
// dictionary's contents to graphText and networkText. Sets are sorted as finished text, while
// lists whose order carries meaning keep it. kydbCensus does the same for a file, through a
// temporary database.
constexpr wchar_t kModuleApp[] = L"KYAUTHENVIRON";

std::wstring quoted(const std::wstring& s) {
  return L"\"" + s + L"\"";
}

// What a handle in extended data stands for, named by content rather than by handle.
std::wstring targetText(const KyDbDatabase* db, const std::wstring& hex) {
  KyDbObjectId id;
  // The false keeps the look-up from making a place for an unknown handle, so describing a drawing
  // never adds to its handle table. A null handle, an unknown one and an erased target all give
  // the same text.
  if (db->getKyDbObjectId(id, false, KyDbHandle(hex.c_str())) != Zelv::eOk || !id.isValid() ||
      id.isEffectivelyErased())
    return L"<nothing>";
  KyDbObject* o = kydbi::peek(id);
  // Block records are tested before symbol table records because they derive from them; the other
  // way round, this branch would never be reached. An anonymous block is only marked as such, in
  // line with the census, which counts those blocks and does not name them.
  if (auto* b = KyDbBlockTableRecord::cast(o))
    return b->isAnonymous() ? L"<anonymous block>" : L"<block " + quoted(b->name()) + L">";
  if (auto* r = KyDbSymbolTableRecord::cast(o))
    return L"<" + std::wstring(o->isA()->name()) + L" " + quoted(r->name()) + L">";
  // An entity has no name, so its digest stands for it. Two entities with equal digests cannot be
  // told apart here.
  if (auto* e = KyDbEntity::cast(o)) return L"<" + kydbEntityDigest(e) + L">";
  return L"<" + std::wstring(o->isA() ? o->isA()->name() : L"object") + L">";
}

// Gives the groups stored under kModuleApp as one run of text that starts with a space, so callers
// append it straight to their line. An object without such data gives an empty string and leaves
// the line unchanged.
std::wstring moduleXData(const KyDbObject* o) {
  if (!KyDbOpenAccess::impl(o)) return L"";
  for (const auto& [app, groups] : KyDbOpenAccess::impl(o)->xdata) {
    // Data of other applications is passed over, so a change there does not show in the census.
    // The name is compared with ASCII case folding only.
    if (!kydbi::sameNoCase(app, kModuleApp)) continue;
    std::wstring s = L" xdata " + std::wstring(kModuleApp) + L" [";
    bool first = true;
    // Groups keep their stored order, since a group's meaning may depend on its place. A short 3
    // and a short 4, both under code 70, come out as "70 3; 70 4".
    for (const KyDbGroup& g : groups) {
      if (!first) s += L"; ";
      first = false;
      s += std::to_wstring(g.code) + L" ";
      switch (g.kind) {
        case KyDbGroup::kString:
          s += quoted(g.s);
          break;
        case KyDbGroup::kHandle:
          // The handle is looked up in the object's own database, as a handle means nothing
          // outside it.
          s += targetText(o->database(), g.s);
          break;
        case KyDbGroup::kReal:
          // Reals go through the shared rounding, here and throughout the census, so that noise in
          // the last digits does not make two equal drawings differ.
          s += kydbRoundedText(g.p[0]);
          break;
        case KyDbGroup::kPoint:
          s += L"(" + kydbRoundedText(g.p[0]) + L"," + kydbRoundedText(g.p[1]) + L"," +
               kydbRoundedText(g.p[2]) + L")";
          break;
        case KyDbGroup::kShort:
        case KyDbGroup::kLong:
          s += std::to_wstring(g.l);
          break;
      }
    }
    // The first matching application ends the search; the closing bracket is written even when it
    // has no groups.
    return s + L"]";
  }
  return L"";
}

std::wstring point(const KyGePoint3d& p) {
  return L"(" + kydbRoundedText(p.x) + L"," + kydbRoundedText(p.y) + L"," + kydbRoundedText(p.z) +
         L")";
}

std::wstring yesNo(bool b) {
  return b ? L"yes" : L"no";
}

// The key data of a parameter, by kind: points, labels, descriptions, the kind's own fields,
// then order, grips, flags and value sets.
std::wstring parameterText(const KyDbBlockParameter* p) {
  const KyDbBlockParameterData& d = p->data();
  std::wstring s;
  // The casts pick which fields of the shared data record are printed. KyDbBlockParameterData has
  // room for several kinds, and a field the kind does not print is left out altogether, so a new
  // kind needs its own test here or its fields go unseen.
  const bool two = KyDbBlock2PtParameter::cast(p) != nullptr;
  const bool twoLabels = KyDbBlockPolarParameter::cast(p) || KyDbBlockXYParameter::cast(p);
  if (two)
    s += L" base " + point(d.base) + L" end " + point(d.end);
  else
    s += L" location " + point(d.base);
  // Polar and XY parameters carry two labels. Alignment, base point and properties table
  // parameters fall through both branches and print none.
  if (twoLabels)
    s += L" labels " + quoted(d.labels[0]) + L" " + quoted(d.labels[1]);
  else if (!KyDbBlockAlignmentParameter::cast(p) && !KyDbBlockBasepointParameter::cast(p) &&
           !KyDbBlockPropertiesTable::cast(p))
    s += L" label " + quoted(d.labels[0]);
  if (KyDbBlockFlipParameter::cast(p))
    s += L" states " + quoted(d.stateNames[0]) + L" " + quoted(d.stateNames[1]);
  // Both description slots are tried for every kind; an empty one leaves no trace in the line.
  for (int i = 0; i < 2; ++i)
    if (!d.descriptions[i].empty()) s += L" description " + quoted(d.descriptions[i]);
  if (KyDbBlockLinearParameter::cast(p) || KyDbBlockPolarParameter::cast(p))
    s += L" offset " + kydbRoundedText(d.labelOffset) + L" location " +
         (d.baseLocation ? L"midpoint" : L"start");
  if (KyDbBlockRotationParameter::cast(p))
    s += L" offset " + kydbRoundedText(d.labelOffset) + L" base angle " + point(d.baseAnglePoint);
  if (KyDbBlockPointParameter::cast(p) || KyDbBlockFlipParameter::cast(p))
    s += L" label at " + point(d.labelPoint);
  if (KyDbBlockAlignmentParameter::cast(p))
    s += d.alignmentType ? L" alignment perpendicular" : L" alignment tangent";
  if (KyDbBlockPropertiesTable::cast(p)) s += L" table " + quoted(d.tableName);
  if (KyDbBlockConstraintParameter::cast(p)) {
    s += L" offset " + kydbRoundedText(d.dimensionOffset);
    if (KyDbBlockLinearConstraintParameter::cast(p))
      s += d.linearConstraintType ? L" vertical" : L" horizontal";
    if (KyDbBlockAngularConstraintParameter::cast(p))
      s += L" vertex " + point(d.vertex) + L" arc " + point(d.arcPoint) +
           (d.twoLines ? L" two lines" : L"");
  }
  s += L" order " + std::to_wstring(p->order()) + L" grips " + std::to_wstring(p->gripCount()) +
       L" chain " + yesNo(p->chainActions()) + L" palette " + yesNo(d.showInPalette);
  // The number of value sets follows the kind: two for polar and XY, one for linear and rotation,
  // none for the rest.
  if (twoLabels)
    s += L" values " + d.values[0].describe() + L" / " + d.values[1].describe();
  else if (KyDbBlockLinearParameter::cast(p) || KyDbBlockRotationParameter::cast(p))
    s += L" values " + d.values[0].describe();
  return s;
}

// A member of an action's set: a node of the graph by its number, an entity by its digest.
std::wstring memberText(const KyDbEvalGraph* g, KyDbObjectId id) {
  // An invalid or erased member still takes a place in the list, so a set that lost a member reads
  // differently from one that never had it.
  if (!id.isValid() || id.isEffectivelyErased()) return L"<nothing>";
  // The graph is asked first: a node is fully described on its own line, so its number is enough
  // here. Only ids that the graph does not know are described by their content.
  if (KyDbEvalNodeId n = g->nodeIdOf(id); n != kKyDbEvalNullNodeId)
    return L"node " + std::to_wstring(n);
  if (auto* e = kydbi::peekAs<KyDbEntity>(id)) return L"<" + kydbEntityDigest(e) + L">";
  const KyDbObject* o = kydbi::peek(id);
  return L"<" + std::wstring(o && o->isA() ? o->isA()->name() : L"object") + L">";
}

std::wstring membersText(const KyDbEvalGraph* g, const std::vector<KyDbObjectId>& ids) {
  std::wstring s = L" [";
  // Members keep the order given. Nodes 3 and 5 become " [node 3; node 5]" and an empty set
  // becomes " []", so the brackets show where one set ends and the next begins.
  for (size_t i = 0; i < ids.size(); ++i) s += (i ? L"; " : L"") + memberText(g, ids[i]);
  return s + L"]";
}

// A visibility parameter's states once its editor wrote them: the current one, the governed
// entities, then each state's name, entities and elements.
std::wstring visibilityText(const KyDbEvalGraph* g, const KyDbBlockVisibilityParameter* v) {
  // Before initialization there are no states to report, and the parameter's line ends with its
  // ordinary fields.
  if (!v->isInitialized()) return {};
  KyDbObjectIdArray governed;
  v->getGovernedIds(governed);
  std::wstring s = L" current " + std::to_wstring(v->currentStateIndex()) + L" governs" +
                   membersText(g, std::vector<KyDbObjectId>(governed.begin(), governed.end()));
  for (int i = 0; i < v->stateCount(); ++i) {
    std::wstring name;
    KyDbObjectIdArray entities, elements;
    v->getState(i, name, entities, elements);
    // Two bracketed sets follow "shows" without labels: entities first, elements second. Their
    // order is the only thing that tells them apart.
    s += L" state " + quoted(name) + L" shows" +
         membersText(g, std::vector<KyDbObjectId>(entities.begin(), entities.end())) +
         membersText(g, std::vector<KyDbObjectId>(elements.begin(), elements.end()));
  }
  return s;
}

// The key data of an action, by kind: location, selection, then the kind's own fields.
std::wstring actionText(const KyDbEvalGraph* g, const KyDbBlockAction* a) {
  const KyDbBlockActionData& d = a->data();
  std::wstring s = L" location " + point(d.location) + L" selects" + membersText(g, d.selection);
  // Both stretch kinds print a frame, but only the polar one has the set of members that are
  // rotated and not stretched.
  const bool stretch = KyDbBlockStretchAction::cast(a) || KyDbBlockPolarStretchAction::cast(a);
  if (KyDbBlockPolarStretchAction::cast(a)) s += L" rotates" + membersText(g, d.rotateOnly);
  if (stretch) {
    s += L" frame [";
    // The explicit std::wstring is needed: the separator and the parenthesis are both literals,
    // and two pointers cannot be added.
    for (size_t i = 0; i < d.frame.size(); ++i)
      s += (i ? L" " : L"") + std::wstring(L"(") + kydbRoundedText(d.frame[i].x) + L"," +
           kydbRoundedText(d.frame[i].y) + L")";
    s += L"]";
  }
  // The polar stretch shares the multiplier and the angle offset with stretch and move, but not
  // the distance type tested next.
  if (stretch || KyDbBlockMoveAction::cast(a))
    s += L" multiplier " + kydbRoundedText(d.multiplier) + L" angle offset " +
         kydbRoundedText(d.angleOffset);
  if (KyDbBlockMoveAction::cast(a) || KyDbBlockStretchAction::cast(a))
    s += L" distance type " + std::to_wstring(d.distanceType);
  if (KyDbBlockScaleAction::cast(a)) s += L" scale type " + std::to_wstring(d.scaleType);
  // An offset is printed only for a dependent base point. The independent branch is wrapped in
  // std::wstring so that both arms of the conditional have one type.
  if (KyDbBlockActionWithBasePt::cast(a))
    s += L" base " + point(d.basePoint) +
         (d.basePointDependent ? L" dependent offset " + point(d.basePointOffset)
                               : std::wstring(L" independent"));
  if (KyDbBlockArrayAction::cast(a))
    s += L" rows " + kydbRoundedText(d.rowOffset) + L" columns " + kydbRoundedText(d.columnOffset);
  if (KyDbBlockLookupAction::cast(a)) {
    // Only the number of lookup values is written, not the values themselves; columns are written
    // in full, each with its direction, the id it connects to and the connection's name.
    s += L" values " + std::to_wstring(d.lookupValues.size()) + L" columns [";
    for (size_t i = 0; i < d.lookupColumns.size(); ++i) {
      const KyDbLookupColumnDesc& c = d.lookupColumns[i];
      s += (i ? L"; " : L"") + std::wstring(c.isOutputColumn() ? L"out " : L"in ") +
           std::to_wstring(c.connectableId()) + L" " + c.connectionName();
    }
    s += L"]";
  }
  return s;
}

// The graph of a block: one line per node in number order, then one per connection.
void graphText(std::wstring& out, const KyDbEvalGraph* g) {
  KyDbEvalNodeIdArray ids;
  g->getAllNodes(ids);
  out += L"  graph nodes " + std::to_wstring(ids.length()) + L"\n";
  // Connections are gathered apart while the nodes are visited, so that they follow the last node
  // line and need no second walk.
  std::wstring connections;
  for (KyDbEvalNodeId id : ids) {
    const KyDbObject* o = kydbi::peek(g->nodeObjectId(id));
    std::wstring line =
        L"  node " + std::to_wstring(id) + L" " + (o && o->isA() ? o->isA()->name() : L"object");
    // A grip is described by the node number of its parameter and by its component. It is tested
    // before KyDbBlockElement, so a grip never reaches the branch that prints names, parameters
    // and actions.
    if (auto* grip = KyDbBlockGrip::cast(o)) {
      KyDbObjectId param;
      grip->getAssociatedParameter(param);
      line += L" of " + std::to_wstring(g->nodeIdOf(param)) + L" component " +
              std::to_wstring(grip->component());
    } else if (auto* el = KyDbBlockElement::cast(o)) {
      line += L" " + quoted(el->name());
      if (auto* p = KyDbBlockParameter::cast(el)) line += parameterText(p);
      if (auto* v = KyDbBlockVisibilityParameter::cast(el)) line += visibilityText(g, v);
      if (auto* a = KyDbBlockAction::cast(el)) line += actionText(g, a);
    }
    out += line + L"\n";
    // This test stands outside the grip and element branches, so a connectable node of any kind
    // reports its connections. The line reads from the receiver: "connection 4 A <- 2 B" means
    // that input A of node 4 takes output B of node 2.
    if (auto* c = KyDbEvalConnectable::cast(o))
      for (const KyDbEvalConnection& k : c->connections())
        connections += L"  connection " + std::to_wstring(id) + L" " + k.input + L" <- " +
                       std::to_wstring(k.source) + L" " + k.output + L"\n";
  }
  out += connections;
}

// The associative network of a block: one line for the network, one per variable by name (case
// ignored), then one per other action in network order with its dependencies' entities.
void networkText(std::wstring& out, const KyDbDictionary* dict) {
  KyDbObjectId netId;
  // A block without a network, or with an erased one, adds no line at all.
  if (dict->getAt(KyDbAssocNetwork::kNetworkKey, netId) != Zelv::eOk || netId.isEffectivelyErased())
    return;
  auto* net = kydbi::peekAs<KyDbAssocNetwork>(netId);
  if (!net) return;
  const std::vector<KyDbObjectId> actions = net->getActions();
  // The count covers every id the network lists, variables included, so it can exceed the number
  // of action lines that follow.
  out += L"  network actions " + std::to_wstring(actions.size()) + L" status " +
         std::to_wstring(net->status()) + L"\n";
  // Each pair holds the upper-case name to sort by and the finished line to print.
  std::vector<std::pair<std::wstring, std::wstring>> variables;
  std::wstring others;
  for (const KyDbObjectId& id : actions) {
    auto* a = kydbi::peekAs<KyDbAssocAction>(id);
    if (!a) continue;
    if (auto* v = KyDbAssocVariable::cast(a)) {
      double real = 0;
      const KyDbEvalVariant& value = v->value();
      // A real value is rounded like the other numbers. If it is of another type or cannot be read
      // as a number, the variant's general text is used.
      const std::wstring shown = value.type() == KyDbEvalVariant::kReal && value.getNumber(real)
                                     ? kydbRoundedText(real)
                                     : kydbEvalVariantToString(value);
      variables.emplace_back(kyutUpper(v->name()), L"  variable " + quoted(v->name()) +
                                                       L" expression " + quoted(v->expression()) +
                                                       L" value " + shown + L" status " +
                                                       std::to_wstring(v->status()) + L"\n");
      continue;
    }
    others += L"  action " + std::wstring(a->isA()->name()) + L" status " +
              std::to_wstring(a->status()) + L"\n";
    for (const KyDbObjectId& d : a->getDependencies()) {
      auto* dep = kydbi::peekAs<KyDbAssocDependency>(d);
      if (!dep) continue;
      // The digest is that of the leaf of the dependency's path. A leaf that is missing or is not
      // an entity is shown as "<nothing>", and the dependency still gets its line.
      auto* e = kydbi::peekAs<KyDbEntity>(dep->dependentOnObject().leafId());
      auto* body = kydbi::peekAs<KyDbAssocDimDependencyBodyBase>(dep->dependencyBody());
      // The variable is reached through the dependency's body. Either may be absent, and then the
      // line simply ends without a variable.
      auto* var = body ? kydbi::peekAs<KyDbAssocVariable>(body->variable()) : nullptr;
      others += L"    dependency on " + (e ? L"<" + kydbEntityDigest(e) + L">" : L"<nothing>") +
                (var ? L" variable " + quoted(var->name()) : L"") + L"\n";
    }
  }
  // Only the upper-case name is compared, and the stable sort keeps names that differ just in
  // case, such as d1 and D1, in network order.
  std::stable_sort(variables.begin(), variables.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& v : variables) out += v.second;
  out += others;
}

void blockText(std::wstring& out, const KyDbBlockTableRecord* b) {
  out += L"block " + quoted(b->name());
  // The origin appears only where it says something: for a block that is not a layout and whose
  // origin is not zero.
  if (!b->isLayout() && !(b->origin() == KyGePoint3d::kOrigin))
    out += L" origin (" + kydbRoundedText(b->origin().x) + L"," + kydbRoundedText(b->origin().y) +
           L"," + kydbRoundedText(b->origin().z) + L")";
  if (b->isFromExternalReference()) out += L" path " + quoted(b->pathName());
  out += moduleXData(b) + L"\n";
  std::vector<std::wstring> defs, others;
  for (const KyDbObjectId& id : b->entityIds()) {
    // An id with no object behind it, or with one that is not an entity, is skipped without a
    // line.
    auto* e = kydbi::peekAs<KyDbEntity>(id);
    if (!e) continue;
    std::wstring line = kydbEntityDigest(e) + moduleXData(e);
    (KyDbAttributeDefinition::cast(e) ? defs : others).push_back(line);
  }
  // The order of attribute definitions is data (it is the prompting order); the rest is a set.
  std::sort(others.begin(), others.end());
  for (const std::wstring& l : defs) out += L"  " + l + L"\n";
  for (const std::wstring& l : others) out += L"  " + l + L"\n";
  auto* dict = kydbi::peekAs<KyDbDictionary>(b->extensionDictionary());
  if (dict) {
    std::vector<std::wstring> keys;
    for (const auto& e : dict->entries()) keys.push_back(quoted(e.first));
    // Only the keys of the dictionary are listed, in sorted order; of the contents, just the graph
    // and the network are described.
    std::sort(keys.begin(), keys.end());
    out += L"  extension dictionary";
    for (const std::wstring& k : keys) out += L" " + k;
    out += L"\n";
    KyDbObjectId graphId;
    if (dict->getAt(KyDbEvalGraph::kEnhancedBlockKey, graphId) == Zelv::eOk)
      if (auto* g = kydbi::peekAs<KyDbEvalGraph>(graphId); g && !graphId.isEffectivelyErased())
        graphText(out, g);
    // The network is looked for whether or not the block has a graph, as the two are independent
    // entries of the dictionary.
    networkText(out, dict);
  }
}

}  // namespace

std::wstring kydbCensusOf(const KyDbDatabase* db) {
  // The heading comes before the null test, so even a missing database gives a census of one line.
  std::wstring out = L"census 1\n";
  if (!db) return out;
  auto* bt = kydbi::peekAs<KyDbBlockTable>(db->blockTableId());
  std::vector<const KyDbBlockTableRecord*> layouts, named;
  int anonymous = 0;
  if (bt)
    for (const KyDbObjectId& id : bt->recordIds()) {
      auto* b = kydbi::peekAs<KyDbBlockTableRecord>(id);
      if (!b) continue;
      if (b->isAnonymous())
        ++anonymous;
      else
        (b->isLayout() ? layouts : named).push_back(b);
    }
  auto byName = [](const KyDbBlockTableRecord* a, const KyDbBlockTableRecord* b) {
    bool am = kydbi::sameNoCase(a->name(), KyDb::kModelSpace);
    bool bm = kydbi::sameNoCase(b->name(), KyDb::kModelSpace);
    // Model space goes first whatever the other names are; when both or neither are model space,
    // the upper-case names decide.
    if (am != bm) return am;
    return kyutUpper(a->name()) < kyutUpper(b->name());
  };
  std::sort(layouts.begin(), layouts.end(), byName);
  std::sort(named.begin(), named.end(), byName);
  for (auto* b : layouts) blockText(out, b);
  for (auto* b : named) blockText(out, b);
  // Anonymous blocks are reduced to their number, so a change inside one shows only where a
  // reference's digest reflects it.
  out += L"anonymous blocks " + std::to_wstring(anonymous) + L"\n";
  auto* lt = kydbi::peekAs<KyDbLayerTable>(db->layerTableId());
  std::vector<std::wstring> layers;
  if (lt)
    for (const KyDbObjectId& id : lt->recordIds()) {
      auto* l = kydbi::peekAs<KyDbLayerTableRecord>(id);
      if (!l) continue;
      layers.push_back(L"layer " + quoted(l->name()) + (l->isOff() ? L" off" : L" on") +
                       (l->isFrozen() ? L" frozen" : L" thawed") +
                       (l->isLocked() ? L" locked" : L" unlocked") + L" color " +
                       std::to_wstring(l->colorIndex()) + moduleXData(l));
    }
  // Every line starts with the same word and quote, so comparing whole lines in effect orders the
  // layers by name, case ignored.
  std::sort(layers.begin(), layers.end(), [](const std::wstring& a, const std::wstring& b) {
    return kyutUpper(a) < kyutUpper(b);
  });
  for (const std::wstring& l : layers) out += l + L"\n";
  return out;
}

Zelv::ErrorStatus kydbCensus(const wchar_t* path, std::wstring& out, std::wstring* errorText) {
  out.clear();
  // The temporary database is built without the default drawing, and it is destroyed with all its
  // objects on return. Only the text outlives the call; after a failed read that text is empty.
  KyDbDatabase db(false);
  Zelv::ErrorStatus es = db.readDwgFile(path, errorText);
  if (es != Zelv::eOk) return es;
  out = kydbCensusOf(&db);
  return Zelv::eOk;
}
