# Writes the service worker for one build: its cache is named after the hash of every file it
# keeps, so that a new build (any file changed) gets a new cache.
# Usage: cmake -DTEMPLATE=... -DOUT=... -DDIR=... "-DFILES=a;b;c" -P stamp_worker.cmake
set(hashes "")
set(listed "")
foreach(name IN LISTS FILES)
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  if(listed)
    string(APPEND listed ", ")
  endif()
  string(APPEND listed "'${name}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 SKALDO_BUILD)
# './' is the page itself as an address without a file name asks for it.
set(SKALDO_FILES "'./', ${listed}")
configure_file(${TEMPLATE} ${OUT}.part @ONLY)
file(RENAME ${OUT}.part ${OUT})
