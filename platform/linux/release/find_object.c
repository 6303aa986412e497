// Part of the release programs only (cmake/release.cmake), linked with the
// C++ runtime inside them. libgcc's unwinder, built against glibc 2.35 or
// later, finds the unwind tables of a code address through
// _dl_find_object, which glibc 2.34 and older lack: that one symbol would
// keep the programs from starting there. This definition, hidden within
// the program, answers from dl_iterate_phdr as the unwinder did before
// it, so that nothing newer than GLIBC_2.34 is needed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>

struct Search {
  uintptr_t address;
  struct dl_find_object* result;
  int found;
};

// Stops at the loaded object whose segment holds the address.
static int Visit(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct Search* search = data;
  const ElfW(Phdr)* segment = NULL;
  const ElfW(Phdr)* frames = NULL;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* header = &info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + header->p_vaddr;
    if (header->p_type == PT_LOAD && search->address >= start &&
        search->address < start + header->p_memsz)
      segment = header;
    if (header->p_type == PT_GNU_EH_FRAME) frames = header;
  }
  if (segment == NULL) return 0;
  struct dl_find_object* result = search->result;
  result->dlfo_flags = 0;
  result->dlfo_map_start = (void*)(info->dlpi_addr + segment->p_vaddr);
  result->dlfo_map_end = (void*)(info->dlpi_addr + segment->p_vaddr + segment->p_memsz);
  result->dlfo_link_map = NULL;
  result->dlfo_eh_frame = frames != NULL ? (void*)(info->dlpi_addr + frames->p_vaddr) : NULL;
  search->found = 1;
  return 1;
}

// 0 and the object's unwind tables when a loaded object holds `address`;
// -1 when none does.
__attribute__((visibility("hidden"))) int _dl_find_object(void* address,
                                                           struct dl_find_object* result) {
  struct Search search = {(uintptr_t)address, result, 0};
  dl_iterate_phdr(Visit, &search);
  return search.found ? 0 : -1;
}
