#pragma once
// The text dump of a view: the engine's whole pivot table as fixed-width text, for looking at what the engine
// computed without the grid in between. Row headings take 14 characters per row dimension (13 for the value
// and a '#', or "****" for a level the row does not reach), cells 16 per printed fact, right-aligned; the
// column headings come first, one line per column dimension, "********" where a total column has no value.
// Lines end in LF.
#include <iosfwd>
#include <string>
#include <vector>

#include "olap/query/view.h"

namespace Quorincube {

class TQuorinView;

// Prints the headings and cells of a view for the facts it was given (ascending fact numbers).
class ViewPrinter {
 public:
  explicit ViewPrinter(std::vector<int> facts) : facts_(std::move(facts)) {}

  const std::vector<int>& facts() const { return facts_; }
  void print_column_headings(std::ostream& os, VXOLAP::View& view) const;
  void print_row_heading(std::ostream& os, VXOLAP::AxisSection& section, int dims) const;
  // Raises the engine's "There is no fact number '%d' in the factset" for a fact the slice no longer uses.
  void print_cell(std::ostream& os, const VXOLAP::View::Cell& cell) const;

 private:
  std::vector<int> facts_;
};

// The heading block and one line per row position.
void print_view(const ViewPrinter& printer, std::ostream& os, VXOLAP::View& view);

// The view's statistics line, the slice's dimension count, then the table for every fact in use.
void dump_view_text(std::ostream& os, VXOLAP::View& view);

// Writes the dump of an active view to `file_name`, replacing the file only once the whole dump is written: a
// failure (an inactive view raises message 112, a file that cannot be created EFCreateError, engine errors pass
// through) leaves the file as it was, or absent.
void print_view_data(TQuorinView* view, const std::string& file_name = "_view_out.lst");

}  // namespace Quorincube
