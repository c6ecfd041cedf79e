// Memory manager: every block of the runtime goes through luaM_realloc.
#ifndef QO_LMEM_H
#define QO_LMEM_H

#include "lua/core/llimits.h"

#define MEMERRMSG "not enough memory"

struct global_State;

// resizes a block through the state's allocator; raises the memory error
// (status 4) when it fails and keeps the count of bytes in use
void* luaM_realloc(lua_State* L, void* oldblock, lu_mem oldsize, lu_mem size);

// grows one of the compiler's vectors (double, at least 4, up to limit; errormsg at the
// limit); a big one charges its copy to the count hook as the compiler does
void* luaM_growaux(lua_State* L, void* block, int* size, int size_elem, int limit,
                   const char* errormsg);

#define luaM_free(L, b, s) luaM_realloc(L, (b), (s), 0)
#define luaM_freelem(L, b) luaM_realloc(L, (b), sizeof(*(b)), 0)
#define luaM_freearray(L, b, n, t) luaM_realloc(L, (b), cast(lu_mem, n) * cast(lu_mem, sizeof(t)), 0)

#define luaM_malloc(L, t) luaM_realloc(L, NULL, 0, (t))
#define luaM_new(L, t) cast(t*, luaM_malloc(L, sizeof(t)))
#define luaM_newvector(L, n, t) cast(t*, luaM_malloc(L, cast(lu_mem, n) * cast(lu_mem, sizeof(t))))

#define luaM_growvector(L, v, nelems, size, t, limit, e) \
  if (((nelems) + 1) > (size)) ((v) = cast(t*, luaM_growaux(L, v, &(size), sizeof(t), limit, e)))

#define luaM_reallocvector(L, v, oldn, n, t) \
  ((v) = cast(t*, luaM_realloc(L, v, cast(lu_mem, oldn) * cast(lu_mem, sizeof(t)), cast(lu_mem, n) * cast(lu_mem, sizeof(t)))))

// The account all states with a ceiling share: joining counts the state's bytes there,
// leaving (or closing) gives them back. While a state is in it, an allocation that would
// take the account past its ceiling fails as one past the state's own does.
void luaM_joinshared(global_State* g);
void luaM_leaveshared(global_State* g);
// Whether `more' bytes fit under the shared ceiling: always for a state outside it, and
// outside a protected call, where no script could take the error.
int luaM_sharedfits(lua_State* L, lu_mem more);
// Whether a state with a ceiling may grow by `more' bytes: under its own ceiling and the
// shared one.
int luaM_fits(lua_State* L, lu_mem more);
// The shared account is past seven eighths of its ceiling and the state has grown by a
// sixty-fourth of it since its last collection: its next check collects, so garbage does
// not make another state's allocation fail.
int luaM_sharedpressed(const global_State* g);
// Makes room for `more' bytes the state is refused at a ceiling: collects the state's
// own garbage when the allocation under way allows it (gcsafe), then, when the shared
// ceiling refuses, the garbage of the states in the account idle on this thread. True
// when the bytes fit now.
int luaM_makeroom(lua_State* L, lu_mem more);
// Collects every state in the shared account that is idle on this thread, except one
// (null: none); finalisers wait for the state's next own collection. Answers how many.
int luaM_collectidle(const global_State* except);
// Bytes the host keeps for the states with a ceiling but for none of them alone (an asset
// several scripts use), counted once in the shared account: when they do not fit under
// the shared ceiling, the garbage of L (the state whose script asks, at a call of the
// host's; may be null) and of the idle states is collected first. Counts them and answers
// 1 when they fit, else 0 (nothing counted). The host gives them back once it frees them.
int luaM_reserveshared(lua_State* L, lu_mem bytes);
void luaM_releaseshared(lu_mem bytes);
// Every change of the state's count of bytes goes through these, so the shared account
// follows it: bytes counted beyond a block's size (a table's nodes) use them directly.
void luaM_addcount(global_State* g, lu_mem bytes);
void luaM_subcount(global_State* g, lu_mem bytes);

// Marks an allocation during which the state's own garbage may be collected at its
// ceiling: made where every live object is anchored and nothing is half built (a new
// string or userdata asked for through the API, a concatenation's result).
struct luaM_CollectableAlloc {
  explicit luaM_CollectableAlloc(global_State* g);
  ~luaM_CollectableAlloc();
  luaM_CollectableAlloc(const luaM_CollectableAlloc&) = delete;
  luaM_CollectableAlloc& operator=(const luaM_CollectableAlloc&) = delete;
  global_State* g;
  lu_byte previous;
};

// the default allocator (realloc/free)
void* luaM_defaultalloc(void* ud, void* block, size_t oldsize, size_t size, int reserved, int kind);

#endif
